// What mipcheck must print for a map, made here from the file's bytes: the
// two checksums by this code's own walk over the lump table (each lump's
// digest by mipcheck's MD4, which its tests hold to RFC 1320), before
// cleaning and once the names at chosen positions are padded as cleaning
// pads them; and the fixed texts of a map's lines.
#ifndef MIPTOOLS_TESTS_CHECK_REPORT_H
#define MIPTOOLS_TESTS_CHECK_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "mipcheck/mipcheck.h"

namespace check_report {

using bytes = std::vector<unsigned char>;
using positions = std::vector<std::int64_t>;

// The checksums of the map whose first byte is at start.
mipcheck::checksums checksums_of(const bytes& file, std::int64_t start = 0);

// The bytes with the name field at each position padded; a negative
// position (a missing entry's) is passed over.
bytes padded(bytes file, const positions& names);

// The positions moved by `by`, the negative ones kept.
positions shifted(const positions& pos, std::int64_t by);

// "checksums A B", the first line of a map that could be checksummed.
std::string first_line(const mipcheck::checksums& c);

// The last line of a map whose cleaning changes k of its n present headers,
// with the checksums it will have.
std::string after_line(const mipcheck::checksums& c, int k, int n);

// The same when the map's checksums cannot be told.
std::string changes_line(int k, int n);

// The last line of the map at start once the names at `names` are padded:
// after_line with the checksums of the padded bytes.
std::string predicted(const bytes& file, std::int64_t start, const positions& names, int k, int n);

// The line after the first of a map that mipcheck reads and mipwash and
// mipview do not: words name its version.
inline std::string version_line(const std::string& words)
{
	return words + " map: mipwash and mipview read version 29 maps only\n";
}

inline const std::string clean_line = "clean: cleaning changes nothing\n";
inline const std::string unknown_line = "after cleaning: unknown, records overlap\n";
inline const std::string wash_error_line = "not cleaned: mipwash reports an error for this map\n";
inline const std::string stopped_line = "not cleaned: mipwash stops at an earlier error\n";

} // namespace check_report

#endif
