// Cross-tool checks on built maps and packages: the cleaner's
// "(N textures)" equals the lister's count of present textures, and listing
// a file after cleaning it gives the lines of before, except that a name
// whose 16 bytes held no zero loses its 16th character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "listing.h"

namespace {

using fixture::bytes;

// One input file for the cross-tool test. The id becomes the test's name suffix through case_name,
// so it must be unique and made of letters, digits or underscores, as googletest demands.
struct built_case {
	std::string id;
	std::string file;
	bytes data;
};

// googletest prints a failing parameter through this operator; without it the struct would appear
// as a dump of its raw bytes.
std::ostream& operator<<(std::ostream& os, const built_case& c)
{
	return os << c.id;
}

// Takes exactly 16 bytes, zeros included, so the literal must supply at least that many.
// "abcdefghijklmnop" gives a name with no zero at all, because its terminator is the 17th byte.
std::string raw16(const char* s)
{
	return std::string(s, 16);
}

std::vector<built_case> built_cases()
{
	using fixture::texture;
	std::vector<built_case> v;
	const std::vector<texture> clean = {{"wall", 64, 32}, {"floor", 128, 16}};
	// Each name puts its zeros elsewhere: stale bytes after the first zero, no zero, a zero only
	// in byte 16, a lone non-zero byte 16, a zero in byte 1, and bytes above ASCII. "gone" is a
	// missing entry.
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
	// Entries 3, 10, 17, 24, 31 and 38 are missing, which leaves 34 of 40 present. The length 4 is
	// needed because the suffix starts with a zero: as a plain literal it would append nothing.
	for (int i = 0; i < 40; i++)
		many.push_back({"tex_" + std::to_string(i) + std::string("\0old", 4), 16u * static_cast<std::uint32_t>(i + 1),
		                8, i % 7 == 3, static_cast<std::size_t>(i)});
	std::vector<texture> all_missing = {{"a", 1, 1, true}, {"b", 1, 1, true}};

	v.push_back({"CleanMap", "clean.bsp", fixture::make_map(clean).data});
	v.push_back({"DirtyMap", "dirty.bsp", fixture::make_map(dirty, {.lump_gap = 13, .tail = 9}).data});
	v.push_back({"ManyTextures", "many.bsp", fixture::make_map(many).data});
	v.push_back({"AllMissing", "missing.bsp", fixture::make_map(all_missing).data});
	v.push_back({"Only16ByteNames", "sixteen.bsp",
	             fixture::make_map({{raw16("0123456789abcdef"), 1, 1}, {raw16("ABCDEFGHIJKLMNOP"), 2, 2}}).data});
	{
		// Two entries sharing one header: cleaned once, listed twice.
		auto m = fixture::make_map({{raw16("shared\0stale\0\0\0\0"), 8, 8}, {"x", 1, 1}});
		// The count lies at the lump start and the offsets follow it, so +4 is the first entry and
		// +8 the second; the copy makes "x" point to the header of the first texture.
		fixture::put_le32(m.data, static_cast<std::size_t>(m.lump_start) + 8,
		                  fixture::get_le32(m.data, static_cast<std::size_t>(m.lump_start) + 4));
		v.push_back({"SharedHeader", "shared.bsp", m.data});
	}
	// The entries mix maps with other data, a nested package, an upper-case name and a name of 52
	// + 4 = 56 characters. No expected counts are given, since the test holds the two tools
	// against each other.
	v.push_back({"PackageOfMaps", "maps.pak",
	             fixture::make_pak({{"progs.dat", bytes(77, 0x55)},
	                                {"maps/clean.bsp", fixture::make_map(clean).data},
	                                {"maps/dirty.bsp", fixture::make_map(dirty).data},
	                                {"inner.pak", fixture::make_pak({{"x.bsp", fixture::make_map(dirty).data}}).data},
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

// Output of a run after its "*** Processing" line.
std::string body_of(const harness::result& r, const std::string& path)
{
	// The head contains the path, which differs between the original and the copy, so it has to go
	// before two listings can be compared. The size check keeps substr from throwing on output
	// shorter than the head.
	const std::string head = listing::mipview_banner + listing::processing(path);
	EXPECT_EQ(r.out.substr(0, head.size()), head);
	return r.out.size() >= head.size() ? r.out.substr(head.size()) : std::string();
}

class CrossTool : public ::testing::TestWithParam<built_case> {};

// Lists the original, cleans the copy, then lists the copy. The first listing is the reference for
// both the cleaner's counts and the second listing.
TEST_P(CrossTool, CountsAgreeAndCleaningKeepsTheListing)
{
	const built_case& c = GetParam();
	harness::scratch_dir dir;
	const std::string original = dir.path(c.file);
	const std::string copy = dir.path("copy-" + c.file);
	fixture::write_file(original, c.data);
	fixture::write_file(copy, c.data);

	auto before = harness::run(MIPVIEW_PATH, {original});
	// Fatal, unlike the later checks, because everything below is derived from this listing.
	ASSERT_EQ(before.status, 0);
	const std::string listed = body_of(before, original);

	harness::run_options yes;
	yes.input = "y\n";
	auto wash = harness::run(MIPWASH_PATH, {copy}, yes);
	EXPECT_EQ(wash.status, 0) << wash.out;

	// One count for each map listed, in output order, so the comparison also catches a map that
	// only one tool handles or a different order.
	std::vector<long> present;
	for (const auto& mc : listing::view_counts(listed))
		present.push_back(mc.present);
	EXPECT_EQ(listing::wash_counts(wash.out), present) << wash.out;

	auto after = harness::run(MIPVIEW_PATH, {copy});
	EXPECT_EQ(after.status, 0);
	EXPECT_EQ(body_of(after, copy), listing::after_cleaning(listed));
	// Only the lister ran on this file, so any changed byte would be its doing.
	EXPECT_EQ(fixture::read_file(original), c.data);
}

std::string case_name(const ::testing::TestParamInfo<built_case>& info)
{
	return info.param.id;
}

INSTANTIATE_TEST_SUITE_P(Built, CrossTool, ::testing::ValuesIn(built_cases()), case_name);

// The listing's rule itself, on one map written out by hand: the 16-byte
// name loses its last character, a stale tail never showed, and nothing else
// of the line moves.
TEST(CrossToolRule, SixteenByteNameLosesItsLastCharacter)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("m.bsp");
	fixture::write_file(path, fixture::make_map({{raw16("abcdefghijklmnop"), 64, 64},
	                                             {raw16("stone\0rs\\Michel\0"), 64, 64}})
	                              .data);
	harness::run_options yes;
	yes.input = "y\n";
	ASSERT_EQ(harness::run(MIPWASH_PATH, {path}, yes).status, 0);
	auto r = harness::run(MIPVIEW_PATH, {path});
	// The texture lines are spelled out instead of being built with listing::after_cleaning, so a
	// mistake in that helper can't hide here as it could in the test above.
	EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) +
	                     "2 texture entries with 2 textures\n"
	                     "\"abcdefghijklmno                                         \"    64    64\n"
	                     "\"stone                                                   \"    64    64\n");
}

} // namespace
