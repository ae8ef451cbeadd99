// In-memory builders for map and package bytes, for tests, examples and
// benchmarks. A map holds a header, a texture lump (count, offset table,
// texture headers with optional pixel bytes) and, when asked, other lumps
// with content after it; a package holds its header, the entries' data and
// the directory at the end.
#ifndef MIPTOOLS_TESTS_BUILDER_H
#define MIPTOOLS_TESTS_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using bytes = std::vector<unsigned char>;

// A 16-byte name field from text: shorter text is padded with zero bytes,
// so "stone\0rs\\Michel" (given with its length) keeps its stale tail.
std::string name16(const std::string& text);

struct texture {
	std::string name = "tex";      // raw field bytes, at most 16 (padded with zeros)
	std::uint32_t width = 64;
	std::uint32_t height = 64;
	bool missing = false;          // the entry's offset is -1 and nothing is stored
	std::size_t pixel_bytes = 0;   // bytes after the header, before the next one
	// The four mip levels as a compiler stores them, right after the header
	// (level k is width >> k by height >> k pixels, mip_size in all), with
	// the header's offsets pointing at each; when given, pixel_bytes is unused.
	bytes mips{};
};

// The bytes of a texture's four mip levels.
std::size_t mip_size(std::uint32_t width, std::uint32_t height);

// A lump other than the textures, by its index in the map header.
struct lump {
	int index = 0;
	bytes data;
};

struct map_options {
	std::int32_t version = 29;
	std::size_t lump_gap = 0;      // bytes between the map header and the texture lump
	std::size_t tail = 0;          // bytes after the last texture
};

struct map {
	bytes data;
	std::int64_t lump_start = 0;               // relative to the map's first byte
	std::vector<std::int64_t> header_pos;      // per entry, -1 for missing ones
};

// Lump i's offset and length fields in a map header.
constexpr std::size_t lump_ofs_field(int i)
{
	return 4 + 8 * static_cast<std::size_t>(i);
}
constexpr std::size_t lump_len_field(int i)
{
	return lump_ofs_field(i) + 4;
}

// lumps are stored in their order after the tail; every lump not named
// there points at the header's end with length 0.
map make_map(const std::vector<texture>& textures, const map_options& opt = {},
             const std::vector<lump>& lumps = {});

struct entry {
	std::string name;              // raw field bytes, at most 56 (padded with zeros)
	bytes data;
};

struct package {
	bytes data;
	std::vector<std::int64_t> filepos; // per entry
	std::int64_t dirofs = 0;
};

package make_pak(const std::vector<entry>& entries, std::size_t gap = 0);

// Patching helpers for corrupted variants.
void put_le32(bytes& b, std::size_t pos, std::uint32_t v);
std::uint32_t get_le32(const bytes& b, std::size_t pos);

// A value's 32 bits as a field stores them (two's complement when negative).
inline std::uint32_t u32(std::int64_t v)
{
	return static_cast<std::uint32_t>(v);
}

// Stores v's 32 bits at pos, growing b as put_le32 does.
inline void put(bytes& b, std::int64_t pos, std::int64_t v)
{
	put_le32(b, static_cast<std::size_t>(pos), u32(v));
}

// The bytes of a literal that may hold zero bytes: raw("a\0b") is 3 bytes.
template <std::size_t N>
std::string raw(const char (&s)[N])
{
	return std::string(s, N - 1);
}

inline bytes text(const std::string& s)
{
	return bytes(s.begin(), s.end());
}

// The first n bytes of b.
inline bytes prefix(const bytes& b, std::size_t n)
{
	return bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

// Writes and reads whole files; throw std::runtime_error on failure.
void write_file(const std::string& path, const bytes& b);
bytes read_file(const std::string& path);

} // namespace fixture

#endif
