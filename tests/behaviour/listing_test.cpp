// What the lister prints for a map: the count line, then per present texture
// its name up to the first zero byte, left-aligned in 56 columns and quoted,
// and width and height as signed 32-bit numbers in five columns or more; on
// a terminal each control byte of a name read from the file shows as '?'.
// The cleaner's count of the same maps is the lister's count of present
// textures, and listing a cleaned file gives the listing of before, except
// that a name of 16 bytes loses its 16th. Expected lines are written out by
// hand here.
#include <gtest/gtest.h>

#include "builder.h"
#include "inprocess.h"
#include "listing.h"
#include "samples.h"

namespace {

using fixture::bytes;
using fixture::raw;
using inprocess::row;

const std::string blanks40(40, ' ');

// A lone map of these textures: the lister's lines after its count line are
// `lines`; the cleaner counts and rewrites every present one.
row lone(std::string name, const std::vector<fixture::texture>& t, const std::string& lines)
{
	const fixture::map m = fixture::make_map(t);
	const std::vector<std::int64_t> written = samples::present(m);
	const auto n = static_cast<long>(written.size());
	return {.name = std::move(name), .data = m.data,
	        .wash = {{listing::wash_count(n), 0, written}},
	        .view = {{listing::count_line(static_cast<long>(t.size()), n) + lines}}};
}

std::vector<row> rows()
{
	std::vector<row> v;
	v.push_back(lone("NameOf16BytesWithoutAZero", {{"abcdefghijklmnop", 64, 64}},
	                 "\"abcdefghijklmnop" + blanks40 + "\"    64    64\n"));
	v.push_back(lone("BytesAfterTheFirstZeroNotShown",
	                 {{raw("stone\0rs\\Michel\0"), 64, 64}, {raw("rustbox\0\\Michel\0"), 8, 8}},
	                 "\"stone                                                   \"    64    64\n"
	                 "\"rustbox                                                 \"     8     8\n"));
	v.push_back(lone("EmptyName", {{raw("\0garbage"), 1, 2}},
	                 "\"" + std::string(56, ' ') + "\"     1     2\n"));
	v.push_back(lone("NameBytesAsTheyAre", {{"a\"b\\%s\xff\t", 4, 4}},
	                 "\"a\"b\\%s\xff\t" + std::string(48, ' ') + "\"     4     4\n"));
	v.push_back(lone("WidthWithAllBitsSet", {{"w", 0xFFFFFFFF, 64}},
	                 "\"w" + std::string(55, ' ') + "\"    -1    64\n"));
	v.push_back(lone("SixDigitWidthMovesTheHeight", {{"w", 123456, 64}},
	                 "\"w" + std::string(55, ' ') + "\" 123456    64\n"));
	v.push_back(lone("FiveDigitsFit", {{"w", 99999, 10000}},
	                 "\"w" + std::string(55, ' ') + "\" 99999 10000\n"));
	v.push_back(lone("SixDigitHeight", {{"w", 0, 100000}},
	                 "\"w" + std::string(55, ' ') + "\"     0 100000\n"));
	v.push_back(lone("SignedExtremes", {{"w", 0x80000000, 0x7FFFFFFF}},
	                 "\"w" + std::string(55, ' ') + "\" -2147483648 2147483647\n"));

	// Names that could drive a terminal: a texture's clears the screen and
	// rings the bell, an entry's retitles the window.
	const std::string texture = raw("\x1b[2J\x07\x7f\x01" "a\xe9");
	const std::string entry = "maps/\x1b]0;pwned\x07.bsp";
	const fixture::map m = fixture::make_map({{texture, 64, 64}});
	const fixture::package p = fixture::make_pak({{entry, m.data}});
	for (const bool terminal : {true, false}) {
		const std::string e = terminal ? "maps/?]0;pwned?.bsp" : entry;
		const std::string t = terminal ? "?[2J???a\xe9" : texture;
		v.push_back({.name = terminal ? "ControlBytesOnATerminal" : "ControlBytesThroughAPipe",
		             .path = "pak0.pak", .data = p.data, .terminal = terminal,
		             .wash = {{listing::found(e) + listing::wash_count(1) + "\n", 0,
		                       samples::present(m, p.filepos[0])}},
		             .view = {{listing::found(e) + listing::count_line(1, 1) + "\"" + t +
		                       std::string(56 - t.size(), ' ') + "\"    64    64\n\n"}}});
	}
	return v;
}

class Listing : public ::testing::TestWithParam<row> {};

TEST_P(Listing, Row)
{
	inprocess::expect_row(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, Listing, ::testing::ValuesIn(rows()),
                         inprocess::row_name<::testing::TestParamInfo<row>>);

// ---- the cleaner against the lister ------------------------------------------

struct built {
	std::string name;
	std::string file;
	bytes data;
};

std::ostream& operator<<(std::ostream& os, const built& c)
{
	return os << c.name;
}

std::string raw16(const char* s)
{
	return std::string(s, 16);
}

std::vector<built> built_files()
{
	using fixture::texture;
	std::vector<built> v;
	const std::vector<texture> clean = {{"wall", 64, 32}, {"floor", 128, 16}};
	const std::vector<texture> dirty = {
		{raw16("stone\0rs\\Michel\0"), 64, 64, false, 100},
		{raw16("rustbox\0\\Michel\0"), 32, 32},
		{"gone", 1, 1, true},
		{raw16("abcdefghijklmnop"), 16, 16, false, 7},
		{raw16("abcdefghijklmno\0"), 8, 8},
		{raw16("abc\0\0\0\0\0\0\0\0\0\0\0\0Z"), 4, 4},
		{raw16("\0leadingzero\0\0\0\0"), 2, 2},
		{raw16("\xff\xfe*lava\0\x01\x02\x03\x04\x05\x06\x07\x08"), 0xFFFFFFFF, 123456},
	};
	std::vector<texture> many;
	for (int i = 0; i < 40; i++)
		many.push_back({"tex_" + std::to_string(i) + raw("\0old"), 16u * static_cast<std::uint32_t>(i + 1),
		                8, i % 7 == 3, static_cast<std::size_t>(i)});
	const std::vector<texture> all_missing = {{"a", 1, 1, true}, {"b", 1, 1, true}};

	v.push_back({"CleanMap", "clean.bsp", fixture::make_map(clean).data});
	v.push_back({"DirtyMap", "dirty.bsp", fixture::make_map(dirty, {.lump_gap = 13, .tail = 9}).data});
	v.push_back({"ManyTextures", "many.bsp", fixture::make_map(many).data});
	v.push_back({"AllMissing", "missing.bsp", fixture::make_map(all_missing).data});
	v.push_back({"Only16ByteNames", "sixteen.bsp",
	             fixture::make_map({{raw16("0123456789abcdef"), 1, 1}, {raw16("ABCDEFGHIJKLMNOP"), 2, 2}})
	                 .data});
	{
		// Two entries sharing one header: cleaned once, listed twice.
		auto m = fixture::make_map({{raw16("shared\0stale\0\0\0\0"), 8, 8}, {"x", 1, 1}});
		fixture::put_le32(m.data, static_cast<std::size_t>(m.lump_start) + 8,
		                  fixture::get_le32(m.data, static_cast<std::size_t>(m.lump_start) + 4));
		v.push_back({"SharedHeader", "shared.bsp", m.data});
	}
	v.push_back({"PackageOfMaps", "maps.pak",
	             fixture::make_pak({{"progs.dat", bytes(77, 0x55)},
	                                {"maps/clean.bsp", fixture::make_map(clean).data},
	                                {"maps/dirty.bsp", fixture::make_map(dirty).data},
	                                {"inner.pak",
	                                 fixture::make_pak({{"x.bsp", fixture::make_map(dirty).data}}).data},
	                                {"MAPS/MANY.BSP", fixture::make_map(many, {.lump_gap = 4}).data},
	                                {"maps/missing.bsp", fixture::make_map(all_missing).data},
	                                {std::string(52, 'L') + ".bsp", fixture::make_map(dirty).data},
	                                {"gfx/readme.txt", bytes(3, 'r')}},
	                               11)
	                 .data});
	v.push_back({"PackageWithoutMaps", "none.pak",
	             fixture::make_pak({{"progs.dat", bytes(10, 1)}, {"a.lmp", bytes(20, 2)}}).data});
	return v;
}

// The output of a run after its "*** Processing" line.
std::string body_of(const inprocess::result& r, const std::string& head)
{
	EXPECT_EQ(r.out.substr(0, head.size()), head);
	return r.out.size() >= head.size() ? r.out.substr(head.size()) : std::string();
}

class CleanedListing : public ::testing::TestWithParam<built> {};

TEST_P(CleanedListing, CountsAgreeAndTheListingStays)
{
	const built& c = GetParam();
	memory_files files;
	memory_file& f = files.add(c.file, c.data);
	const std::string view_head = listing::mipview_banner + listing::processing(c.file);
	const std::string before = body_of(inprocess::run(inprocess::tool::mipview, {c.file}, files), view_head);

	const auto wash = inprocess::run(inprocess::tool::mipwash, {c.file}, files);
	EXPECT_EQ(wash.status, 0) << wash.out;
	std::vector<long> present;
	for (const auto& mc : listing::view_counts(before))
		present.push_back(mc.present);
	EXPECT_EQ(listing::wash_counts(wash.out), present) << wash.out;

	const std::string after = body_of(inprocess::run(inprocess::tool::mipview, {c.file}, files), view_head);
	EXPECT_EQ(after, listing::after_cleaning(before));
	EXPECT_EQ(f.bytes.size(), c.data.size());
}

INSTANTIATE_TEST_SUITE_P(Built, CleanedListing, ::testing::ValuesIn(built_files()),
                         inprocess::row_name<::testing::TestParamInfo<built>>);

// The rule on one map, written out by hand: the 16-byte name loses its last
// character, a stale tail never showed, and nothing else of the line moves.
TEST(CleanedListingRule, SixteenByteNameLosesItsLastCharacter)
{
	memory_files files;
	files.add("m.bsp", fixture::make_map({{raw16("abcdefghijklmnop"), 64, 64},
	                                      {raw16("stone\0rs\\Michel\0"), 64, 64}})
	                       .data);
	ASSERT_EQ(inprocess::run(inprocess::tool::mipwash, {"m.bsp"}, files).status, 0);
	EXPECT_EQ(inprocess::run(inprocess::tool::mipview, {"m.bsp"}, files).out,
	          listing::mipview_banner + listing::processing("m.bsp") +
	              "2 texture entries with 2 textures\n"
	              "\"abcdefghijklmno                                         \"    64    64\n"
	              "\"stone                                                   \"    64    64\n");
}

} // namespace
