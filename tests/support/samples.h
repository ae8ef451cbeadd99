// Fixtures that several test files share: sample textures with the listing
// that the lister must print for a map built from them, the positions of a
// map's headers, and files that claim sizes far beyond their own.
#ifndef MIPTOOLS_TESTS_SAMPLES_H
#define MIPTOOLS_TESTS_SAMPLES_H

#include <cstdint>
#include <string>
#include <vector>

#include "builder.h"
#include "listing.h"

namespace samples {

// Textures of every kind the cleaner meets: a stale tail after the name,
// missing entries, 16 bytes without a zero, a first byte zero, a name that
// is clean already, raw bytes after the end. salt varies the sizes, so that
// maps built from them differ.
inline std::vector<fixture::texture> dirty_textures(std::uint32_t salt = 0)
{
	return {
		{fixture::raw("stone\0rs\\Michel\0"), 64 + salt, 32, false, 40},
		{"gone", 1, 1, true, 0},
		{"abcdefghijklmnop", 16, 0xFFFFFFFF, false, 0},
		{fixture::raw("\0ld_name_here!!!"), 128, 128 + salt, false, 24},
		{"clean", 8, 8, false, 0},
		{"gone", 1, 1, true, 0},
		{fixture::raw("+0button\0\xff\xfe\x01zzz\x7f"), 0, 0, false, 12},
	};
}
constexpr long dirty_present = 5;

inline fixture::map dirty_map(std::uint32_t salt = 0, const fixture::map_options& opt = {})
{
	return fixture::make_map(dirty_textures(salt), opt);
}

// A package header that claims a directory of dirlen bytes right after it,
// in a file of `size` bytes.
inline fixture::bytes claimed_directory(std::uint32_t dirlen, std::size_t size)
{
	fixture::bytes b = fixture::text("PACK");
	fixture::put(b, 4, 12);
	fixture::put(b, 8, dirlen);
	b.resize(size, 0x5A);
	return b;
}

// A map whose texture lump claims count entries, with offsets of 0 filling
// the rest of a file of `size` bytes.
inline fixture::bytes claimed_count(std::int64_t count, std::size_t size)
{
	fixture::map m = fixture::make_map({});
	fixture::put(m.data, m.lump_start, count);
	m.data.resize(size, 0);
	return m.data;
}

// The lister's report of a map built from `textures`: the count line, then
// one line per present texture, in entry order.
inline std::string listing_of(const std::vector<fixture::texture>& textures)
{
	std::string lines;
	long present = 0;
	for (const fixture::texture& t : textures)
		if (!t.missing) {
			present++;
			lines += listing::texture_line(fixture::name16(t.name), t.width, t.height);
		}
	return listing::count_line(static_cast<long>(textures.size()), present) + lines;
}

// Absolute positions of the present texture headers of a map that lies at
// `base` in its file.
inline std::vector<std::int64_t> present(const fixture::map& m, std::int64_t base = 0)
{
	std::vector<std::int64_t> p;
	for (const std::int64_t h : m.header_pos)
		if (h >= 0)
			p.push_back(base + h);
	return p;
}

inline std::vector<std::int64_t> operator+(std::vector<std::int64_t> a,
                                           const std::vector<std::int64_t>& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

} // namespace samples

#endif
