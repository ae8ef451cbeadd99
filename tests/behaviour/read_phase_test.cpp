// The read phase of one map, shared by both map handlers: the map header
// and its version, the texture count, the offset table (count and offsets
// in one read) and every present texture header, each read whole at its
// own position; the first step that fails is reported and nothing of the
// map is printed or written. Only the exact offset -1 marks a missing
// entry; any other offset, negative or beyond the lump, is a position. Each
// row runs both tools in-process over a lone map in memory.
#include <gtest/gtest.h>

#include <climits>

#include "builder.h"
#include "common/cleaning.h"
#include "common/mapread.h"
#include "common/stream_memory.h"
#include "inprocess.h"
#include "listing.h"
#include "samples.h"

namespace {

using fixture::bytes;
using fixture::put;
using fixture::raw;
using inprocess::outcome;
using inprocess::row;
namespace step = listing::step;

class ReadPhase : public ::testing::TestWithParam<row> {};

TEST_P(ReadPhase, Row)
{
	inprocess::expect_row(GetParam());
}

// A row whose map fails at `failed`: reported by both tools, nothing written.
row failing(std::string name, bytes data, const std::string& failed)
{
	return {.name = std::move(name), .data = std::move(data),
	        .wash = {{listing::wash_error(failed), 2}}, .view = {{listing::view_error(failed)}}};
}

// A row whose map is read whole: the lister shows `listed` (count line and
// texture lines), the cleaner counts `present` textures and rewrites the
// headers at `written`.
row read_whole(std::string name, bytes data, const std::string& listed, long present,
               std::vector<std::int64_t> written)
{
	return {.name = std::move(name), .data = std::move(data),
	        .wash = {{listing::wash_count(present), 0, std::move(written)}}, .view = {{listed}}};
}

// The 40 bytes of a texture header with a given name, width and height.
bytes miptex_bytes(const std::string& name, std::uint32_t w, std::uint32_t h)
{
	bytes b = fixture::text(fixture::name16(name));
	b.resize(40, 0);
	fixture::put_le32(b, 16, w);
	fixture::put_le32(b, 20, h);
	return b;
}

void put_bytes(bytes& b, std::int64_t at, const bytes& what)
{
	std::copy(what.begin(), what.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// The map header, its version and the texture count.
std::vector<row> head_rows()
{
	std::vector<row> v;
	const fixture::map m = samples::dirty_map();
	const auto size = static_cast<std::int64_t>(m.data.size());
	v.push_back(read_whole("WholeMap", m.data, samples::listing_of(samples::dirty_textures()),
	                       samples::dirty_present, samples::present(m)));

	for (const std::size_t n : {0u, 1u, 4u, 123u})
		v.push_back(failing("HeaderOf" + std::to_string(n) + "Bytes", fixture::prefix(m.data, n),
		                    step::header));
	for (const auto& [name, version] : std::initializer_list<std::pair<const char*, std::int64_t>>{
	         {"Version30", 30},
	         {"VersionBSP2", 0x32505342},
	         {"Version2PSB", 0x42535032},
	         {"Version28", 28},
	         {"Version0", 0},
	         {"VersionMinus29", -29},
	         {"Version29Plus256", 29 + 256},
	         {"Version29InTheTopByte", 0x1D000000}}) {
		bytes b = m.data;
		put(b, 0, version);
		v.push_back(failing(name, b, step::version));
	}

	v.push_back(failing("HeaderWithoutALump", fixture::prefix(m.data, 124), step::count));
	v.push_back(failing("CountOfThreeBytes", fixture::prefix(m.data, 127), step::count));
	for (const auto& [name, start] : std::initializer_list<std::pair<const char*, std::int64_t>>{
	         {"LumpFarBeyondTheEnd", 1000000},
	         {"LumpBeyondTheEnd", size + 10},
	         {"LumpAtTheEnd", size},
	         {"LumpThreeBytesBeforeTheEnd", size - 3},
	         {"LumpAtMinusOne", -1},
	         {"LumpNegative", -200},
	         {"LumpMostNegative", INT32_MIN}}) {
		bytes b = m.data;
		fixture::put_le32(b, fixture::lump_ofs_field(2), fixture::u32(start));
		v.push_back(failing(name, b, step::count));
	}
	return v;
}

// The offset table: its size from the count, then its read.
std::vector<row> offset_table_rows()
{
	std::vector<row> v;
	const fixture::map m = samples::dirty_map();
	// A negative count, or one whose table of 4 * count + 4 bytes does not fit
	// in 32 bits (some of them wrap to a small size there), has no table.
	for (const auto& [name, count] : std::initializer_list<std::pair<const char*, std::int64_t>>{
	         {"CountMinusOne", -1},
	         {"CountMinusTwo", -2},
	         {"CountMostNegative", INT32_MIN},
	         {"CountWhoseTableIs4GiB", 0x3FFFFFFF},
	         {"CountWhoseTableWrapsTo4Bytes", 0x40000000},
	         {"CountWhoseTableWrapsTo8Bytes", 0x40000001},
	         {"CountLargest", INT32_MAX}}) {
		bytes b = m.data;
		put(b, m.lump_start, count);
		v.push_back(failing(name, b, step::offsets_alloc));
	}
	// Count 0: the cleaner counts a header table of 0 bytes as not had; the
	// lister lists no texture.
	v.push_back({.name = "CountZero", .data = fixture::make_map({}).data,
	             .wash = {{listing::wash_error(step::headers_alloc), 2}},
	             .view = {{listing::count_line(0, 0)}}});
	{
		bytes b = m.data;
		put(b, m.lump_start, 1000);
		v.push_back(failing("CountBeyondTheFile", b, step::offsets_read));
		v.push_back(failing("OffsetTableCutShort",
		                    fixture::prefix(m.data, static_cast<std::size_t>(m.lump_start + 4 + 4 * 2)),
		                    step::offsets_read));
	}
	{
		// The count read first bounds the loops; the copy in the offset
		// table is not consulted: count 1 here, and the second header is
		// never read.
		const std::vector<fixture::texture> two = {{"wall", 64, 32}, {"floor", 128, 16}};
		fixture::map t = fixture::make_map(two);
		put(t.data, t.lump_start, 1);
		v.push_back(read_whole("CountReadFirstBoundsTheLoops", t.data,
		                       listing::count_line(1, 1) + listing::texture_line("wall", 64, 32), 1,
		                       {t.header_pos[0]}));
	}
	return v;
}

// The texture headers, each at the lump start plus its offset.
std::vector<row> header_rows()
{
	std::vector<row> v;
	const fixture::map m = samples::dirty_map();
	const auto size = static_cast<std::int64_t>(m.data.size());
	const std::int64_t lump = m.lump_start;
	const auto dataofs = [&](std::size_t i) { return lump + 4 + 4 * static_cast<std::int64_t>(i); };
	const std::size_t last = m.header_pos.size() - 1;

	// The last entry fails, so the headers before it have been read: nothing
	// of them is printed or written.
	for (const auto& [name, at] : std::initializer_list<std::pair<const char*, std::int64_t>>{
	         {"HeaderBeyondTheEnd", size + 100},
	         {"HeaderAtTheEnd", size},
	         {"Header39BytesBeforeTheEnd", size - 39},
	         {"HeaderAtMinusOne", -1},
	         {"HeaderBeforeTheFileStart", -lump - 1}}) {
		bytes b = m.data;
		put(b, dataofs(last), at - lump);
		v.push_back(failing(name, b, step::headers_read));
	}
	{
		bytes b = m.data;
		put(b, dataofs(0), INT32_MAX);
		v.push_back(failing("FirstHeaderFails", b, step::headers_read));
	}
	{
		// A header in the file's last 40 bytes is read whole.
		bytes b = m.data;
		b.resize(b.size() + 40, 0x41);
		put(b, dataofs(0), size - lump);
		std::vector<fixture::texture> t = samples::dirty_textures();
		t[0] = {"AAAAAAAAAAAAAAAA", 0x41414141, 0x41414141};
		std::vector<std::int64_t> written = samples::present(m);
		written[0] = size;
		v.push_back(read_whole("HeaderInTheLast40Bytes", b, samples::listing_of(t),
		                       samples::dirty_present, written));
	}
	{
		// -2: the header is read from two bytes before the lump start, so it
		// covers the count and the offset table; the cleaner writes it back
		// there.
		const fixture::map t = fixture::make_map({{"tex", 64, 64}}, {.lump_gap = 2});
		const std::int64_t ls = t.lump_start;
		bytes b = t.data;
		b[static_cast<std::size_t>(ls - 2)] = 'A';
		b[static_cast<std::size_t>(ls - 1)] = 'B';
		put(b, ls + 4, -2);
		put(b, ls + 14, 7); // bytes 16 to 19 of the header at ls - 2
		put(b, ls + 18, 9);
		v.push_back(read_whole("EntryMinusTwo", b,
		                       listing::count_line(1, 1) + listing::texture_line(raw("AB\x01\0"), 7, 9),
		                       1, {ls - 2}));
	}
	{
		// A negative offset other than -1 is a position inside the file.
		const fixture::map t = fixture::make_map({{"tex", 64, 64}}, {.lump_gap = 200});
		bytes b = t.data;
		put_bytes(b, t.lump_start - 100, miptex_bytes(raw("before\0old"), 3, 5));
		put(b, t.lump_start + 4, -100);
		v.push_back(read_whole("NegativeOffsetInsideTheFile", b,
		                       listing::count_line(1, 1) + listing::texture_line("before", 3, 5), 1,
		                       {t.lump_start - 100}));
	}
	{
		// An offset beyond the texture lump but inside the file: the header
		// found there is listed and written.
		const fixture::map t = fixture::make_map({{"in", 64, 64}, {"x", 1, 1}}, {.tail = 100});
		bytes b = t.data;
		const auto at = static_cast<std::int64_t>(b.size()) - 60;
		put_bytes(b, at, miptex_bytes(raw("outside\0old"), 32, 16));
		put(b, t.lump_start + 8, at - t.lump_start);
		v.push_back(read_whole("OffsetBeyondTheLumpInsideTheFile", b,
		                       listing::count_line(2, 2) + listing::texture_line("in", 64, 64) +
		                           listing::texture_line("outside", 32, 16),
		                       2, {t.header_pos[0], at}));
		// Two entries with one header: listed twice, written twice.
		bytes c = t.data;
		put(c, t.lump_start + 8, fixture::get_le32(c, static_cast<std::size_t>(t.lump_start) + 4));
		v.push_back(read_whole("TwoEntriesWithOneHeader", c,
		                       listing::count_line(2, 2) + listing::texture_line("in", 64, 64) +
		                           listing::texture_line("in", 64, 64),
		                       2, {t.header_pos[0], t.header_pos[0]}));
	}
	return v;
}

// Missing entries (offset -1) and where the lump lies.
std::vector<row> entry_rows()
{
	std::vector<row> v;
	const auto add = [&v](const char* name, const std::vector<fixture::texture>& t,
	                      const fixture::map_options& opt = {}) {
		const fixture::map m = fixture::make_map(t, opt);
		const std::vector<std::int64_t> written = samples::present(m);
		v.push_back(read_whole(name, m.data, samples::listing_of(t),
		                       static_cast<long>(written.size()), written));
	};
	add("EveryEntryMissing", {{"a", 1, 1, true}, {"b", 1, 1, true}, {"c", 1, 1, true}});
	add("SecondOfThreeMissing",
	    {{raw("first\0x"), 16, 16}, {"gone", 1, 1, true}, {raw("third\0y"), 32, 8}});
	add("FirstAndLastMissing", {{"a", 1, 1, true}, {raw("mid\0z"), 8, 4}, {"b", 1, 1, true}});
	add("LumpAfterAGap", samples::dirty_textures(), {.lump_gap = 300, .tail = 17});
	return v;
}

const auto name_of = inprocess::row_name<::testing::TestParamInfo<row>>;

INSTANTIATE_TEST_SUITE_P(Head, ReadPhase, ::testing::ValuesIn(head_rows()), name_of);
INSTANTIATE_TEST_SUITE_P(OffsetTable, ReadPhase, ::testing::ValuesIn(offset_table_rows()), name_of);
INSTANTIATE_TEST_SUITE_P(Headers, ReadPhase, ::testing::ValuesIn(header_rows()), name_of);
INSTANTIATE_TEST_SUITE_P(Entries, ReadPhase, ::testing::ValuesIn(entry_rows()), name_of);

// Where the missing entries lie, as the read phase keeps it for a caller
// that lists the entries in the table's order: every entry in its place,
// missing or present with its own header, whatever the pattern.
TEST(ReadPhaseEntries, EntryOfEachPresentHeader)
{
	struct pattern {
		const char* name;
		std::vector<bool> missing;
	};
	const std::vector<pattern> patterns = {
		{"NoneMissing", {false, false, false}},
		{"AllMissing", {true, true}},
		{"Scattered", {true, false, true, false, false, true}},
		{"LastMissing", {false, true}},
	};
	for (const pattern& p : patterns) {
		SCOPED_TRACE(p.name);
		std::vector<fixture::texture> t;
		for (std::size_t i = 0; i < p.missing.size(); i++)
			t.push_back({"t" + std::to_string(i), 8, 8, p.missing[i]});
		const fixture::map built = fixture::make_map(t);
		memory_file file(built.data);
		stream s;
		file.open(s, open_mode::read);
		const map_textures m = read_map(s, 0, only_version_29);
		ASSERT_FALSE(m.failed);
		ASSERT_EQ(m.nummiptex, static_cast<std::int32_t>(p.missing.size()));
		std::int32_t present = 0;
		for (std::int32_t i = 0; i < m.nummiptex; i++) {
			SCOPED_TRACE("entry " + std::to_string(i));
			const bool missing = p.missing[static_cast<std::size_t>(i)];
			ASSERT_EQ(m.missing(i), missing);
			if (missing)
				continue;
			present++;
			EXPECT_EQ(m.position(i), built.header_pos[static_cast<std::size_t>(i)]);
			EXPECT_EQ(std::string(m.header(i).name), "t" + std::to_string(i));
		}
		EXPECT_EQ(m.present, present);
		std::vector<std::int32_t> walked;
		m.for_each_present([&](std::int32_t i) { walked.push_back(i); });
		EXPECT_EQ(walked.size(), static_cast<std::size_t>(present));
		EXPECT_TRUE(stream_close(s));
	}
}

// The versions that the caller gives: a map of each version whose texture
// lump is version 29's is read whole where the set holds its version and
// stops at the version where it does not, as any other version does; the
// cleaning plan refuses all but version 29, whatever the read took.
TEST(ReadPhaseVersions, EachSetTakesItsOwn)
{
	const std::vector<fixture::texture> t = {{raw("wall\0old"), 64, 32}, {"gone", 1, 1, true}, {"sky", 8, 8}};
	const struct {
		const char* name;
		std::int32_t version;
		bool served; // a QuakeWorld server loads it
	} versions[] = {
		{"29", 29, true},           {"30", 30, true},
		{"BSP2", 0x32505342, true}, {"2PSB", 0x42535032, true},
		{"28", 28, false},          {"IBSP", 0x50534249, false},
		{"QBSP", 0x50534251, false}, {"minus 29", -29, false},
	};
	for (const auto& v : versions) {
		const fixture::map built = fixture::make_map(t, {.version = v.version});
		for (const bool wide : {false, true}) {
			SCOPED_TRACE(std::string("version ") + v.name + (wide ? ", served versions" : ", version 29 alone"));
			memory_file file(built.data);
			stream s;
			file.open(s, open_mode::read);
			const map_textures m = read_map(s, 0, wide ? served_versions : only_version_29);
			EXPECT_TRUE(stream_close(s));
			if (v.version != 29 && !(wide && v.served)) {
				EXPECT_EQ(m.failed, error{error_code::bsp_version});
				EXPECT_EQ(plan_cleaning(m, false).failed, error{error_code::bsp_version});
				continue;
			}
			ASSERT_FALSE(m.failed);
			EXPECT_EQ(m.bspheader.version, v.version);
			EXPECT_EQ(m.nummiptex, 3);
			EXPECT_EQ(m.present, 2);
			EXPECT_EQ(std::string(m.header(2).name), "sky");
			EXPECT_EQ(m.position(0), built.header_pos[0]);
			const cleaning_plan plan = plan_cleaning(m, false);
			EXPECT_EQ(plan.failed, v.version == 29 ? error{} : error{error_code::bsp_version});
			EXPECT_EQ(plan.writes(), v.version == 29);
		}
	}
}

} // namespace
