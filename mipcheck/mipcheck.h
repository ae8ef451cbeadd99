// The checker: for each map it prints the two QuakeWorld checksums, the
// texture headers that a cleaning by mipwash would change, and the checksums
// that the cleaned file will have; its exit status tells a script what
// mipwash would do. It only reads.
#ifndef MIPTOOLS_MIPCHECK_H
#define MIPTOOLS_MIPCHECK_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/cleaning.h"
#include "common/dispatch.h"
#include "common/mapread.h"
#include "common/records.h"
#include "mipcheck/collisions.h"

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

// A header that cleaning changes, as raw bytes: its name field up to its
// last non-zero byte, and its name after cleaning.
struct name_change {
	std::string from;
	std::string to;
};

// The length of a texture name field as stored: up to its last non-zero
// byte.
std::size_t stored_length(const char* field);

// The name field that a planned write changes, and what it becomes.
name_change changed_name(const header_write& w);

// The change line of a planned write ("FIELD" becomes "NAME", with its line
// end), or empty when the write leaves the field as it is.
std::string change_line(const header_write& w);

// Appends the change line of a planned write that changes the field.
void append_change_line(std::string& out, const header_write& w);

// The same for a header whose name field is field.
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

// What a run printed for one map.
struct map_outcome {
	bool in_package = false;
	std::string entry;        // the package entry's name, raw
	bool read_whole = false;  // the map was read whole
	bool checksummed = false; // the first line gives checksums
	checksums before;
	std::string error;        // else the first line's message, without "Error: " and line end
	verdict last = verdict::unknown;
	bool predicted = false; // the last line gives checksums after cleaning
	checksums after;
	std::int32_t changed = 0; // K
	std::int32_t present = 0; // N
	std::vector<name_change> changes;
	std::vector<collision_note> notes;
};

// The map's last line, which tells what cleaning does to it, with its line
// end.
std::string last_line(const map_outcome& o);

// True when each present header's write lands on that header's own 40
// bytes alone: inside the texture lump as declared, after its count and
// offset table, off the map header, and off every other present header
// that does not lie at the same position.
bool writes_fit(const map_textures& m, std::int32_t bspofs);

// What mipwash does to one map of a package, as the look at the whole
// package before its first map found it.
struct map_fate {
	bool unknown = false;    // the values after cleaning cannot be told
	bool wash_error = false; // mipwash reports an error for this map
	bool stopped = false;    // mipwash writes nothing more: an earlier map failed
	// The map as mipwash reads it, for the handler, when no write fell on
	// what was read.
	bool read_kept = false;
	map_textures read;
};

// Runs the cleaning plan of every map of the package, in the walk's order,
// over the file as mipwash leaves it map by map, without writing: entry j is
// the fate of map j of the package's list.
std::vector<map_fate> plan_package(stream& data, const package_maps& package);

// One run of the checker over files: what it found for each map.
class checker final : public map_handler {
public:
	// Every map checked in the run, in the order printed.
	std::vector<map_outcome> outcomes;
	// The outcomes keep each change's names, which only the JSON shows.
	bool keep_changes = true;
	// Called with each map's outcome as soon as the map is checked, so that
	// a reader of the JSON lines sees each map while the next is read.
	std::function<void(const map_outcome&)> on_outcome;
	// Called beside on_outcome with the map as read from the file, for a
	// caller that shows its texture entries without reading them again.
	std::function<void(const map_outcome&, const map_textures&)> on_map;

	// Works out, before the first map of a package is announced, what mipwash
	// does to each of its maps.
	void begin_package(stream& data, const package_maps& package) override;
	// Prints the map's lines: its checksums (or why there are none), the
	// headers that cleaning changes, and what cleaning does to it.
	map_summary process_bspfile(stream& data, const map_place& place) override;

private:
	std::vector<map_fate> fates_; // the package's maps, by their index in its list
};

extern const tool_flavour flavour;

// What a run found, for its caller.
struct run_result {
	int status = 2;
	std::vector<map_outcome> maps; // one entry per map, in the order printed
};

// The status that a run on the file alone gives, its output aside: 2 unless
// the file was read and every map checksummed and predicted, else 1 when
// cleaning changes bytes, else 0.
int file_status(const file_report& report, const std::vector<map_outcome>& maps);

// The whole program after the console set-up: banner, then the check of the
// one file named, or the usage. Its status is the exit status: 0 when every
// map is checksummed and predicted and cleaning would change nothing, 1 when
// it would change bytes, 2 otherwise.
run_result run(int argc, const char* const* argv, const file_opener& files = system_files());

} // namespace mipcheck

#endif
