// The checker: for each map the two QuakeWorld checksums, the texture headers
// that a cleaning by mipwash would change, and the checksums that the
// cleaned file will have, handed map by map to a face's printer (its text,
// or its JSON Lines); its exit status tells a script what mipwash would do.
// It only reads.
#ifndef MIPTOOLS_MIPCHECK_H
#define MIPTOOLS_MIPCHECK_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "common/error.h"
#include "common/writer.h"
#include "mipcheck/change_lines.h"
#include "mipcheck/checksum.h"
#include "mipcheck/collisions.h"
#include "mipcheck/fates.h"

namespace mipcheck {

// What cleaning does to a map, as its last line tells it.
enum class verdict {
	unknown,    // after cleaning: unknown, records overlap
	wash_error, // not cleaned: mipwash reports an error for this map
	stopped,    // not cleaned: mipwash stops at an earlier error
	clean,      // clean: cleaning changes nothing
	changes,    // after cleaning: ... (K of N texture headers change)
};

// What the checker found for one map.
struct map_outcome {
	bool in_package = false;
	std::string entry;        // the package entry's name, raw
	// The map's first four bytes as a little-endian integer, its version,
	// where they could be read.
	std::optional<std::int32_t> version;
	// The header was read, and its version is one that the checker reads
	// but mipwash and mipview do not.
	bool other_version = false;
	bool read_whole = false;  // the map was read whole
	bool checksummed = false; // the checksums before cleaning are known
	checksums before;
	error failed; // else why not: the read's error or the lumps' extent
	verdict last = verdict::unknown;
	bool predicted = false; // the checksums after cleaning are known
	checksums after;
	std::int32_t changed = 0; // K
	std::int32_t present = 0; // N
	std::vector<name_change> changes;
	std::vector<collision_note> notes;
};

// What a face makes of each map that the checker has checked: its outcome,
// and the map as the checker read it, for a face that shows its entries
// (those of every version that the checker reads, BSP2 and 30 among them).
class check_printer {
public:
	virtual void map_checked(const map_outcome& o, const map_textures& m) = 0;

protected:
	~check_printer() = default;
};

// One run of the checker over a file.
class checker final : public map_handler {
public:
	explicit checker(check_printer& printer) : printer_(printer) {}

	// Every map checked, in the order printed, without its changes' names.
	std::vector<map_outcome> outcomes;

	// Decides, before the first map of a package is announced, what mipwash
	// does to each of its maps.
	void begin_package(stream& data, const package_maps& package) override;
	// Checksums the map and works out its changes, as its fate allows, and
	// hands them to the printer.
	void process_bspfile(stream& data, const map_place& place) override;

private:
	check_printer& printer_;
	std::vector<map_fate> fates_; // the package's maps, by their index in its list
};

// The checker's text: the map's first line (its checksums, or why there are
// none), for a map of another version than 29 the line that says so, the
// headers that cleaning changes with the notes of names that collide, and
// its last line.
class check_text final : public check_printer {
public:
	explicit check_text(writer& out) : out_(out) {}
	void map_checked(const map_outcome& o, const map_textures& m) override;

private:
	writer& out_;
};

// The map's last line, which tells what cleaning does to it, with its line
// end, as check_text prints it.
std::string last_line(const map_outcome& o);

// For a map of another version than 29 that the checker reads, the line
// that says that mipwash and mipview do not, with its line end, as
// check_text prints it; else empty.
std::string version_line(const map_outcome& o);

extern const tool_flavour flavour;

// What a run found, for its caller.
struct run_result {
	int status = 2;
	std::vector<map_outcome> maps; // one entry per map, in the order printed
};

// The status that a run on the file alone gives, its output aside: 2 unless
// the file was walked (failed is none) and every map checksummed and
// predicted, else 1 when cleaning changes bytes, else 0.
int file_status(const error& failed, const std::vector<map_outcome>& maps);

// The whole program after the console set-up: banner, then the check of the
// paths named, or the usage, to out. Its status is the exit status: 0 when
// every map is checksummed and predicted and cleaning would change nothing,
// 1 when it would change bytes, 2 otherwise.
run_result run(int argc, const char* const* argv, writer& out,
               const file_opener& files = system_files());

} // namespace mipcheck

#endif
