// The tests' own reading of maps and packages: every field decoded byte by
// byte, little-endian, with bounds checks of its own, and nothing shared with
// the programs' decoders, so that a test comparing the programs' work with it
// checks them against a second reading of the format. Also the model of a
// cleaned file: the original bytes with chosen name fields padded.
#ifndef MIPTOOLS_TESTS_REFERENCE_H
#define MIPTOOLS_TESTS_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reference {

using bytes = std::vector<unsigned char>;
using positions = std::vector<std::int64_t>;

// The 32-bit little-endian field at `at`; nothing when any of its four bytes
// lies outside b.
std::optional<std::uint32_t> u32_at(const bytes& b, std::int64_t at);
std::optional<std::int32_t> s32_at(const bytes& b, std::int64_t at);

// The `size` bytes of a field at `at` (nothing when they are not all in b),
// and the name they hold: up to the first zero byte, at most `size` bytes.
std::optional<std::string> field_at(const bytes& b, std::int64_t at, std::size_t size);
std::string field_name(const std::string& field);

// One entry of a texture lump.
struct texture {
	std::int32_t offset = -1; // its dataofs value
	std::int64_t at = -1;     // its header's position in the file; -1: missing entry
	std::string name_field;   // the header's 16 name bytes as stored
	std::uint32_t width = 0;
	std::uint32_t height = 0;
};

struct map {
	std::int64_t bspofs = 0;
	std::int64_t lump = 0;      // the texture lump's first byte in the file
	std::int32_t nummiptex = 0;
	std::vector<texture> entries; // nummiptex of them, in entry order

	positions present() const; // positions of the present headers, in entry order
};

// The map whose first byte is at bspofs; nothing unless it is a version-29
// map whose header, texture count, offset table and every present texture
// header lie whole within b (a negative count is no table).
std::optional<map> read_map(const bytes& b, std::int64_t bspofs);

struct entry {
	std::string name; // up to its first zero byte, at most 56 bytes
	std::int32_t filepos = 0;
	std::int32_t filelen = 0;
};

// The directory of a package; nothing unless b begins with "PACK" and its
// directory lies whole within b. A remainder of dirlen that holds no whole
// entry is no entry.
std::optional<std::vector<entry>> read_directory(const bytes& b);

// Whether a name's extension is ".bsp" (ASCII letters folded); a '/' or
// '\' after its last dot leaves it without one.
bool is_map_name(const std::string& name);

// The 16-byte name field as the cleaner leaves it: zero from the name's
// first zero byte on, and in its 16th byte.
void pad_name(unsigned char* field);

// The file after the cleaner has rewritten the headers at `written`: each
// one's name padded, every other byte as in `original`.
bytes washed(const bytes& original, const positions& written);

// "" when got equals want, else their sizes or their first differing byte.
std::string difference(const bytes& got, const bytes& want);

} // namespace reference

#endif
