// What the cleaner writes: every present header back at its own position,
// its 16-byte name zero from the name's first zero byte on and in its 16th
// byte, every other byte of the header and of the file as it was; the lister
// shows the name up to its first zero byte. Expected bytes are written out
// by hand here, not computed by a model of the padding.
#include <gtest/gtest.h>

#include "builder.h"
#include "inprocess.h"
#include "listing.h"
#include "reference.h"
#include "samples.h"

namespace {

using fixture::bytes;
using fixture::raw;
using inprocess::row;
using samples::operator+;

struct name_case {
	const char* name;   // the row's name
	std::string before; // the 16 bytes of the field
	std::string after;  // as the cleaner leaves them
};

const name_case name_cases[] = {
	{"SixteenBytesWithoutAZero", "abcdefghijklmnop", raw("abcdefghijklmno\0")},
	{"FirstByteZero", raw("\0bcdefghijklmnop"), std::string(16, '\0')},
	{"SecondByteZero", raw("a\0cdefghijklmnop"), raw("a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0")},
	{"StaleTailAfterTheName", raw("stone\0rs\\Michel\0"), raw("stone\0\0\0\0\0\0\0\0\0\0\0")},
	{"HighBytesAfterTheName", raw("\xff\xfe\0\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"),
	 raw("\xff\xfe\0\0\0\0\0\0\0\0\0\0\0\0\0\0")},
	{"OneByteAfterAZeroAtFifteen", raw("abcdefghijklmn\0X"), raw("abcdefghijklmn\0\0")},
	{"SixteenthByteNotZero", raw("abcdefghijklmno\x7f"), raw("abcdefghijklmno\0")},
	{"FifteenBytesThenZero", raw("abcdefghijklmno\0"), raw("abcdefghijklmno\0")},
	{"AlreadyClean", raw("clean\0\0\0\0\0\0\0\0\0\0\0"), raw("clean\0\0\0\0\0\0\0\0\0\0\0")},
	{"AllZero", std::string(16, '\0'), std::string(16, '\0')},
};

// A map whose second header carries the name; its first one is clean.
std::vector<row> rows()
{
	std::vector<row> v;
	for (const name_case& c : name_cases) {
		const fixture::map m =
			fixture::make_map({{"before", 64, 64}, {c.before, 0xDEADBEEF, 7, false, 8}});
		bytes after = m.data;
		std::copy(c.after.begin(), c.after.end(),
		          after.begin() + static_cast<std::ptrdiff_t>(m.header_pos[1]));
		v.push_back({.name = c.name, .data = m.data,
		             .wash = {{listing::wash_count(2), 0, {}, after}},
		             .view = {{listing::count_line(2, 2) + listing::texture_line("before", 64, 64) +
		                       listing::texture_line(c.before, 0xDEADBEEF, 7)}}});
	}
	return v;
}

class Padding : public ::testing::TestWithParam<row> {};

TEST_P(Padding, Row)
{
	inprocess::expect_row(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Names, Padding, ::testing::ValuesIn(rows()),
                         inprocess::row_name<::testing::TestParamInfo<row>>);

// Cleaning a cleaned file again gives the same output and the same bytes.
TEST(PaddingTwice, SameAsOnce)
{
	const fixture::map a = samples::dirty_map(1);
	const fixture::map b = samples::dirty_map(2, {.lump_gap = 40, .tail = 9});
	const fixture::package p = fixture::make_pak(
		{{"maps/a.bsp", a.data}, {"readme.txt", fixture::text("hi")}, {"maps/b.bsp", b.data}}, 3);
	const std::string out = listing::mipwash_prompt + listing::processing("pak0.pak") +
	                        listing::found("maps/a.bsp") + listing::wash_count(samples::dirty_present) +
	                        "\n" + listing::found("maps/b.bsp") +
	                        listing::wash_count(samples::dirty_present) + "\n";
	memory_files files;
	memory_file& f = files.add("pak0.pak", p.data);
	auto r = inprocess::run(inprocess::tool::mipwash, {"pak0.pak"}, files);
	EXPECT_EQ(r.out, out);
	EXPECT_EQ(r.status, 0);
	const bytes once = f.bytes;
	EXPECT_NE(once, p.data);
	r = inprocess::run(inprocess::tool::mipwash, {"pak0.pak"}, files);
	EXPECT_EQ(r.out, out);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(reference::difference(f.bytes, once), "");
}

} // namespace
