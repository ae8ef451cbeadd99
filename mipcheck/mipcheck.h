// The checker: for each map it prints the two QuakeWorld checksums, the
// texture headers that a cleaning by mipwash would change, and the checksums
// that the cleaned file will have; its exit status tells a script what
// mipwash would do. It only reads.
#ifndef MIPTOOLS_MIPCHECK_H
#define MIPTOOLS_MIPCHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "common/records.h"

namespace mipcheck {

// ---- checksums ---------------------------------------------------------------

// A map's two checksums as a QuakeWorld server quotes them: over lumps 1 to
// 14, and over the same without visibility, nodes and leafs.
struct checksums {
	std::int32_t checksum = 0;
	std::int32_t checksum2 = 0;
	bool operator==(const checksums&) const = default;
};

// A lump's block checksum: its MD4 digest read as four little-endian 32-bit
// words, XORed together.
std::uint32_t block_checksum(const unsigned char (&digest)[16]);

// Why a map cannot be checksummed.
enum class extent_fault {
	none,
	size_unknown,    // the file's length cannot be told
	short_map,       // the map is shorter than its header
	entry_beyond,    // the package entry reaches beyond the end of the file
	lump_negative,   // a lump's length is negative
	lump_before_map, // a lump with bytes starts before the map's first byte
	lump_beyond,     // a lump reaches beyond the map's end
	lump_unread,     // a lump's bytes could not be read
};

struct extent_check {
	extent_fault fault = extent_fault::none;
	int lump = 0; // the lump that the fault names
};

// Checks that the map at place is long enough for its header and lies in
// the file's filesize bytes (-1: the length cannot be told), and that lumps
// 1 to 14 of header lie within the map: the whole file for a lone map, the
// entry's bytes in a package. A lump of length 0 is empty wherever it points.
extent_check check_extent(const dheader_t& header, const map_place& place, std::int64_t filesize);

// The message of a fault, without "Error: " and without a line end.
std::string extent_text(const extent_check& check);

// A padded name that cleaning writes over the 16 name bytes at pos.
struct name_patch {
	std::int64_t pos = 0;
	char name[MIPTEX_NAME_SIZE] = {};
};

// Hashes lumps 1 to 14 of the map at bspofs straight from the stream, in
// bounded pieces, into before; and into after, when it is given, the same
// lumps with patches (sorted by position) laid over every byte that they
// fall on. On a failed read returns that lump's fault.
extent_check hash_lumps(stream& data, std::int64_t bspofs, const dheader_t& header,
                        const std::vector<name_patch>& patches, checksums& before,
                        checksums* after);

// ---- change lines ------------------------------------------------------------

// Appends n bytes of a texture name field so that none reaches the output
// raw: \0 for a zero byte, \\ and \", \xNN (lower-case hex) for the other
// bytes below 0x20, for 0x7F and for bytes from 0x80.
void append_escaped(std::string& out, const char* bytes, std::size_t n);

// The change line of a header whose name field is field ("FIELD" becomes
// "NAME", with its line end), or empty when cleaning leaves the field as
// it is.
std::string change_line(const char (&field)[MIPTEX_NAME_SIZE]);

// ---- the run -----------------------------------------------------------------

// The last line of a map.
enum class verdict {
	unknown,    // after cleaning: unknown, records overlap
	wash_error, // not cleaned: mipwash reports an error for this map
	stopped,    // not cleaned: mipwash stops at an earlier error
	clean,      // clean: cleaning changes nothing
	changes,    // after cleaning: ... (K of N texture headers change)
};

// What a run printed for one map, for callers that compare runs.
struct map_outcome {
	bool checksummed = false; // the first line gives checksums
	checksums before;
	verdict last = verdict::unknown;
	bool predicted = false; // the last line gives checksums after cleaning
	checksums after;
	std::int32_t changed = 0; // K
	std::int32_t present = 0; // N
};

// Prints the map's lines: its checksums (or why there are none), the
// headers that cleaning changes, and what cleaning does to it.
void process_bspfile(stream& data, const map_place& place);

// Works out, before the first map of a package is printed, what mipwash
// does to each of its maps.
void begin_package(stream& data, const package_view& package);

// Adds what was printed for a map to the run's exit status.
void record_map(const map_outcome& outcome);

extern const tool_flavour flavour;

// The whole program after the console set-up: banner, then the check of the
// one file named, or the usage. Returns the exit status: 0 when every map is
// checksummed and predicted and cleaning would change nothing, 1 when it
// would change bytes, 2 otherwise. outcomes, when given, receives one entry
// per map, in the order printed.
int run(int argc, const char* const* argv, const file_opener& files = system_files(),
        std::vector<map_outcome>* outcomes = nullptr);

} // namespace mipcheck

#endif
