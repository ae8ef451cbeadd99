// The tests' own reading of maps and packages.
#include "reference.h"

#include <stdexcept>

namespace reference {

namespace {

// Subtracting n from the size, instead of adding it to at, keeps a huge at from overflowing. In a
// 10-byte file with n = 4 the last position accepted is 6; when n exceeds the size the right side
// is negative and no position passes.
bool inside(const bytes& b, std::int64_t at, std::int64_t n)
{
	return at >= 0 && n >= 0 && at <= static_cast<std::int64_t>(b.size()) - n;
}

} // namespace

std::optional<std::uint32_t> u32_at(const bytes& b, std::int64_t at)
{
	if (!inside(b, at, 4))
		return std::nullopt;
	const auto p = static_cast<std::size_t>(at);
	// Each byte is widened to 32 unsigned bits before it is shifted, so a top byte of 0x80 or more
	// never reaches a sign bit.
	return static_cast<std::uint32_t>(b[p]) | static_cast<std::uint32_t>(b[p + 1]) << 8 |
	       static_cast<std::uint32_t>(b[p + 2]) << 16 | static_cast<std::uint32_t>(b[p + 3]) << 24;
}

std::optional<std::int32_t> s32_at(const bytes& b, std::int64_t at)
{
	const auto v = u32_at(b, at);
	if (!v)
		return std::nullopt;
	// Two's complement, spelt out rather than left to a conversion.
	return *v < 0x80000000u ? static_cast<std::int32_t>(*v)
	                        : static_cast<std::int32_t>(static_cast<std::int64_t>(*v) - 0x100000000LL);
}

std::optional<std::string> field_at(const bytes& b, std::int64_t at, std::size_t size)
{
	if (!inside(b, at, static_cast<std::int64_t>(size)))
		return std::nullopt;
	const auto p = b.begin() + static_cast<std::ptrdiff_t>(at);
	return std::string(p, p + static_cast<std::ptrdiff_t>(size));
}

std::string field_name(const std::string& field)
{
	return field.substr(0, field.find('\0'));
}

positions map::present() const
{
	positions p;
	for (const texture& t : entries)
		if (t.at >= 0)
			p.push_back(t.at);
	return p;
}

std::optional<map> read_map(const bytes& b, std::int64_t bspofs)
{
	const auto version = s32_at(b, bspofs);
	// The 124 bytes are the version and 15 lumps of 8 bytes each. Once they are known to be
	// inside, the field at bspofs + 20 can be dereferenced unchecked.
	if (!version || *version != 29 || !inside(b, bspofs, 124))
		return std::nullopt;
	map m;
	m.bspofs = bspofs;
	// The offset counts from the map's own first byte, not the file's. A sum below zero is caught
	// by the bounds check of the next read.
	m.lump = bspofs + *s32_at(b, bspofs + 20);
	const auto count = s32_at(b, m.lump);
	// The product is taken in 64 bits, as a count of 0x40000000 would wrap to 0 in 32. Passing
	// this check also bounds the loop below by the file's size.
	if (!count || *count < 0 || !inside(b, m.lump + 4, 4 * std::int64_t{*count}))
		return std::nullopt;
	m.nummiptex = *count;
	for (std::int32_t i = 0; i < m.nummiptex; i++) {
		texture t;
		t.offset = *s32_at(b, m.lump + 4 + 4 * std::int64_t{i});
		// Only -1 means missing. Another negative offset, such as -2, points before the lump and
		// is accepted if its 40 bytes lie in the file.
		if (t.offset != -1) {
			t.at = m.lump + t.offset;
			const auto name = field_at(b, t.at, 16);
			if (!name || !inside(b, t.at, 40))
				return std::nullopt;
			t.name_field = *name;
			t.width = *u32_at(b, t.at + 16);
			t.height = *u32_at(b, t.at + 20);
		}
		m.entries.push_back(t);
	}
	return m;
}

std::optional<std::vector<entry>> read_directory(const bytes& b)
{
	const auto id = field_at(b, 0, 4);
	if (!id || *id != "PACK" || !inside(b, 0, 12))
		return std::nullopt;
	const std::int64_t dirofs = *s32_at(b, 4);
	// Read unsigned, so 0x80000140 is a length above 2 GiB, not a negative one.
	const std::int64_t dirlen = *u32_at(b, 8);
	if (!inside(b, dirofs, dirlen))
		return std::nullopt;
	std::vector<entry> v;
	// A dirlen of 130 gives two entries and leaves the last 2 bytes unread.
	for (std::int64_t at = dirofs; at + 64 <= dirofs + dirlen; at += 64)
		v.push_back({field_name(*field_at(b, at, 56)), *s32_at(b, at + 56), *s32_at(b, at + 60)});
	return v;
}

bool is_map_name(const std::string& name)
{
	const std::size_t dot = name.rfind('.');
	if (dot == std::string::npos || name.size() - dot != 4)
		return false;
	std::string ext = name.substr(dot);
	for (char& c : ext)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return ext == ".bsp";
}

void pad_name(unsigned char* field)
{
	bool ended = false;
	for (int i = 0; i < 16; i++) {
		ended = ended || field[i] == 0;
		if (ended)
			field[i] = 0;
	}
	field[15] = 0;
}

bytes washed(const bytes& original, const positions& written)
{
	bytes out = original;
	for (const std::int64_t at : written) {
		// All 40 header bytes must be present, though only the first 16 change.
		if (!inside(original, at, 40))
			throw std::out_of_range("no texture header of the file at " + std::to_string(at));
		unsigned char name[16];
		// The name comes from the original, not from out, so a position listed twice gives the
		// same result as once.
		for (std::size_t i = 0; i < 16; i++)
			name[i] = original[static_cast<std::size_t>(at) + i];
		pad_name(name);
		for (std::size_t i = 0; i < 16; i++)
			out[static_cast<std::size_t>(at) + i] = name[i];
	}
	return out;
}

std::string difference(const bytes& got, const bytes& want)
{
	// Equal sizes are settled first, so the loop can index both.
	if (got.size() != want.size())
		return "size " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
	for (std::size_t i = 0; i < got.size(); i++)
		if (got[i] != want[i])
			return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", expected " +
			       std::to_string(want[i]);
	return "";
}

} // namespace reference
