// What the cleaner writes: every present header back at its own position,
// its 16-byte name zero from the name's first zero byte on and in its 16th
// byte, every other byte of the header and of the file as it was; the lister
// shows the name up to its first zero byte. The name fields and their
// padded bytes are the rows of padding_rows.h.
#include <gtest/gtest.h>

#include "builder.h"
#include "inprocess.h"
#include "listing.h"
#include "padding_rows.h"
#include "reference.h"
#include "samples.h"

namespace {

using fixture::bytes;
using inprocess::row;
using samples::operator+;

// A map whose second header carries the name; its first one is clean.
std::vector<row> rows()
{
	std::vector<row> v;
	for (const padding_rows::name_field& c : padding_rows::name_fields) {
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
