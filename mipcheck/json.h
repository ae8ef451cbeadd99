// The checker's JSON Lines output: one object per map, and one per named
// file or folder that yields no map line of its own. Every string in it is
// printable ASCII, each byte read from a file or the command line written
// as the code point of the same value, so that a reader gets the raw bytes
// back whatever their encoding.
#ifndef MIPTOOLS_MIPCHECK_JSON_H
#define MIPTOOLS_MIPCHECK_JSON_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/writer.h"
#include "mipcheck/mipcheck.h"

namespace mipcheck {

// Appends bytes as a quoted JSON string: printable ASCII as it is but for
// \" and \\, and \u00XX (lower-case hex) for every byte below 0x20 and 0x7F.
// Bytes from 0x80 are read from a file, each the code point of its value
// (\u00XX), unless utf8 says that they are text already (a name that the
// browser gave), which stands as it is.
void append_json_string(std::string& out, std::string_view bytes, bool utf8 = false);

// One map's line. Each nullopt is written as null.
struct json_map {
	std::string file;                    // the path as named or found
	std::optional<std::string> entry;    // the package entry's name; none for a lone map
	std::optional<std::string> version;  // version_name of its first four bytes; none unread
	std::optional<checksums> before;     // none: checksum and checksum2 are both null
	std::optional<std::string> error;    // the message, without "Error: " and line end
	std::vector<name_change> changes;
	std::vector<std::string> notes;      // names that several names become
	std::optional<std::int32_t> present; // texture headers present
	std::string_view verdict;            // "clean", "changes", "unknown", "refused" or "stopped"
	std::optional<checksums> after;
};

// The map's object on one line, without a line end:
// {"type":"map","file":F,"entry":E,"version":V,"checksum":C,"checksum2":C2,"error":M,
//  "changes":[{"from":FIELD,"to":NAME},...],"notes":[...],"present":N,
//  "verdict":V,"after":{"checksum":C,"checksum2":C2}}
std::string json_map_line(const json_map& map);

// A map's version as its line gives it: 29 and 30 in decimal, a version
// whose four bytes are printable ASCII ("BSP2", "2PSB", "IBSP") as those
// bytes, any other as the signed decimal of its 32 bits.
std::string version_name(std::int32_t version);

// The line of a map checked in file, as its outcome gives it.
json_map json_of(const std::string& file, const map_outcome& o);

// A file or folder that gives no map line: what its status adds to the run.
struct json_file {
	std::string file;
	int status = 0;
	std::optional<std::string> error;
};

// {"type":"file","file":F,"status":S,"error":M}, without a line end.
std::string json_file_line(const json_file& file);

// The checker's JSON Lines: each map's line as it is checked.
class check_json final : public check_printer {
public:
	check_json(writer& out, const std::string& file) : out_(out), file_(file) {}
	void map_checked(const map_outcome& o, const map_textures& m) override;

private:
	writer& out_;
	const std::string& file_;
};

// The line of a file or folder, with its line end.
void write_file_line(writer& out, const json_file& file);

} // namespace mipcheck

#endif
