// A package from its header to its last map: the header and the directory,
// each read whole (and what a header or directory that cannot be read
// gives), then the walk, which hands every entry whose name ends in .bsp to
// the map handler in directory order, each at its own position, and goes on
// after a map that fails. The cleaner writes nothing after its first error.
// Each row runs both tools in-process over a package in memory.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "builder.h"
#include "inprocess.h"
#include "listing.h"
#include "samples.h"

namespace {

using fixture::bytes;
using fixture::put;
using fixture::raw;
using inprocess::outcome;
using inprocess::row;
using listing::found;
using samples::operator+;
namespace msg = listing::msg;
namespace step = listing::step;

class Dispatch : public ::testing::TestWithParam<row> {};

TEST_P(Dispatch, Row)
{
	inprocess::expect_row(GetParam());
}

// A header of 12 bytes and nothing else, or `size` bytes in all.
bytes header_only(std::int64_t dirofs, std::int64_t dirlen, std::size_t size = 12)
{
	bytes b = fixture::text("PACK");
	put(b, 4, dirofs);
	put(b, 8, dirlen);
	b.resize(size, 0);
	return b;
}

// The package header and its directory.
std::vector<row> header_rows()
{
	std::vector<row> v;
	const fixture::package p = fixture::make_pak({{"maps/e1m1.bsp", samples::dirty_map().data}});
	const auto size = static_cast<std::int64_t>(p.data.size());
	const outcome wash_header{msg::pack_header, 2};
	const outcome view_header{msg::pack_header};
	for (std::size_t n = 4; n < 12; n++)
		v.push_back({.name = "HeaderOf" + std::to_string(n) + "Bytes", .path = "pak0.pak",
		             .data = fixture::prefix(p.data, n), .wash = wash_header, .view = view_header});

	// An empty directory: no buffer for the cleaner, no read for the lister.
	const outcome wash_empty{msg::directory_alloc, 2};
	const outcome view_empty{msg::pack_directory};
	v.push_back({.name = "NoEntries", .path = "pak0.pak", .data = fixture::make_pak({}).data,
	             .wash = wash_empty, .view = view_empty});
	{
		bytes b = p.data;
		put(b, 8, 0);
		v.push_back({.name = "DirlenZeroWithAnEntry", .path = "pak0.pak", .data = b,
		             .wash = wash_empty, .view = view_empty});
		v.push_back({.name = "DirlenZeroWithDataAfter", .path = "pak0.pak",
		             .data = header_only(12, 0, 200), .wash = wash_empty, .view = view_empty});
	}

	const outcome wash_dir{msg::pack_directory, 2};
	const outcome view_dir{msg::pack_directory};
	v.push_back({.name = "HeaderWithoutItsDirectory", .path = "pak0.pak",
	             .data = header_only(12, 64), .wash = wash_dir, .view = view_dir});
	for (const auto& [name, dirofs] :
	     std::initializer_list<std::pair<const char*, std::int64_t>>{
	         {"DirofsFarBeyondTheEnd", size + 1000},
	         {"DirofsAtTheEnd", size},
	         {"DirofsInsideTheLastEntry", size - 63},
	         {"DirofsMinusOne", -1},
	         {"DirofsNegative", -64},
	         {"DirofsMostNegative", INT32_MIN}}) {
		bytes b = p.data;
		put(b, 4, dirofs);
		v.push_back({.name = name, .path = "pak0.pak", .data = b, .wash = wash_dir, .view = view_dir});
	}
	{
		bytes b = p.data;
		put(b, 8, 65);
		v.push_back({.name = "DirectoryEndsOneBytePastTheFile", .path = "pak0.pak", .data = b,
		             .wash = wash_dir, .view = view_dir});
	}
	return v;
}

// The walk over the directory.
std::vector<row> walk_rows()
{
	std::vector<row> v;
	const std::vector<fixture::texture> ta = samples::dirty_textures(1);
	const std::vector<fixture::texture> tb = samples::dirty_textures(2);
	const std::vector<fixture::texture> tc = samples::dirty_textures(3);
	const fixture::map a = fixture::make_map(ta);
	const fixture::map b = fixture::make_map(tb, {.lump_gap = 12, .tail = 30});
	const fixture::map c = fixture::make_map(tc);
	const std::string wash_lines = listing::wash_count(samples::dirty_present) + "\n";
	const std::string la = samples::listing_of(ta) + "\n";
	const std::string lb = samples::listing_of(tb) + "\n";
	const std::string lc = samples::listing_of(tc) + "\n";
	const auto add = [&v](std::string name, const bytes& data, outcome wash, outcome view) {
		v.push_back({.name = std::move(name), .path = "pak0.pak", .data = data,
		             .wash = std::move(wash), .view = std::move(view)});
	};

	{
		const auto p = fixture::make_pak({{"maps/a.bsp", a.data}, {"maps/b.bsp", b.data}}, 5);
		add("TwoMaps", p.data,
		    {found("maps/a.bsp") + wash_lines + found("maps/b.bsp") + wash_lines, 0,
		     samples::present(a, p.filepos[0]) + samples::present(b, p.filepos[1])},
		    {found("maps/a.bsp") + la + found("maps/b.bsp") + lb});
	}
	{
		// Entries of every other kind between them, a package inside the
		// package among them, passed over without output.
		const auto inner = fixture::make_pak({{"maps/inner.bsp", c.data}});
		const auto p = fixture::make_pak({{"maps/e1m1.bsp", a.data},
		                                  {"gfx/palette.lmp", bytes(768, 7)},
		                                  {"inner.pak", inner.data},
		                                  {"maps/E1M2.BSP", b.data},
		                                  {"maps/e1m3.bsp.bak", c.data},
		                                  {"start.bsp", c.data},
		                                  {"sound/x.wav", fixture::text("RIFF")}},
		                                 7);
		add("MapsAtPositions0And3And5", p.data,
		    {found("maps/e1m1.bsp") + wash_lines + found("maps/E1M2.BSP") + wash_lines +
		         found("start.bsp") + wash_lines,
		     0,
		     samples::present(a, p.filepos[0]) + samples::present(b, p.filepos[3]) +
		         samples::present(c, p.filepos[5])},
		    {found("maps/e1m1.bsp") + la + found("maps/E1M2.BSP") + lb + found("start.bsp") + lc});
	}
	{
		const auto inner = fixture::make_pak({{"maps/inner.bsp", c.data}});
		const auto p = fixture::make_pak({{"readme.txt", fixture::text("hello")},
		                                  {"pak1.pak", inner.data},
		                                  {"maps/e1m1.bsp.bak", a.data},
		                                  {raw("readme.txt\0e1m1.bsp"), a.data},
		                                  {"", a.data}});
		add("NoMapEntries", p.data, {""}, {""});
	}
	{
		const auto inner = fixture::make_pak({{"maps/inner.bsp", c.data}});
		const auto p = fixture::make_pak({{"pak1.pak", inner.data}, {"maps/e1m1.bsp", a.data}});
		add("PackageInsideIsPassedOver", p.data,
		    {found("maps/e1m1.bsp") + wash_lines, 0, samples::present(a, p.filepos[1])},
		    {found("maps/e1m1.bsp") + la});
	}
	{
		// A 56-byte name without a zero byte is the whole field; the filepos
		// that follows it is no part of it.
		const std::string name56 = "maps/" + std::string(47, 'n') + ".bsp";
		const auto p = fixture::make_pak({{name56, a.data}});
		add("EntryNameOf56BytesWithoutAZero", p.data,
		    {found(name56) + wash_lines, 0, samples::present(a, p.filepos[0])},
		    {found(name56) + la});
		// A 56-byte name ending in '.', followed by a filepos whose bytes
		// read "bsp\0": read beyond its field it would name a map.
		auto q = fixture::make_pak({{std::string(55, 'x') + ".", a.data}, {"z.bsp", a.data}});
		put(q.data, q.dirofs + 56, 0x00707362);
		add("EntryNameEndsAtItsField", q.data,
		    {found("z.bsp") + wash_lines, 0, samples::present(a, q.filepos[1])},
		    {found("z.bsp") + la});
	}
	{
		const auto p = fixture::make_pak({{raw("maps/e1m1.bsp\0old.txt"), a.data}});
		add("StaleBytesAfterAnEntryName", p.data,
		    {found("maps/e1m1.bsp") + wash_lines, 0, samples::present(a, p.filepos[0])},
		    {found("maps/e1m1.bsp") + la});
	}
	{
		const auto p = fixture::make_pak({{"maps/%s%n%x.bsp", a.data}});
		add("PercentSignsInAnEntryName", p.data,
		    {found("maps/%s%n%x.bsp") + wash_lines, 0, samples::present(a, p.filepos[0])},
		    {found("maps/%s%n%x.bsp") + la});
	}
	{
		// dirlen 100: one entry, and 36 bytes read and ignored; 63: none.
		auto p = fixture::make_pak({{"maps/a.bsp", a.data}});
		const bytes ghost = fixture::text(raw("maps/ghost.bsp\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"));
		p.data.insert(p.data.end(), ghost.begin(), ghost.end());
		put(p.data, 8, 100);
		add("Dirlen100", p.data,
		    {found("maps/a.bsp") + wash_lines, 0, samples::present(a, p.filepos[0])},
		    {found("maps/a.bsp") + la});
		put(p.data, 8, 63);
		add("Dirlen63", p.data, {""}, {""});
	}
	{
		// dirlen 200: three entries, the fourth one's first 8 bytes read and
		// ignored.
		auto p = fixture::make_pak({{"maps/a.bsp", a.data},
		                            {"maps/b.bsp", b.data},
		                            {"maps/c.bsp", c.data},
		                            {"maps/d.bsp", a.data}});
		put(p.data, 8, 200);
		add("Dirlen200", p.data,
		    {found("maps/a.bsp") + wash_lines + found("maps/b.bsp") + wash_lines +
		         found("maps/c.bsp") + wash_lines,
		     0,
		     samples::present(a, p.filepos[0]) + samples::present(b, p.filepos[1]) +
		         samples::present(c, p.filepos[2])},
		    {found("maps/a.bsp") + la + found("maps/b.bsp") + lb + found("maps/c.bsp") + lc});
	}
	{
		// A map at filepos 400 whose texture lump lies at fileofs 500: its
		// headers are at 900 plus their offsets.
		const auto t = samples::dirty_map(4, {.lump_gap = 376});
		const auto p = fixture::make_pak({{"maps/e1m1.bsp", t.data}}, 388);
		if (t.lump_start != 500 || p.filepos[0] != 400 ||
		    samples::present(t, 400)[0] != 900 + fixture::get_le32(t.data, 504))
			throw std::logic_error("the map is not at 400 with its lump at 500");
		add("MapAt400WithItsLumpAt500", p.data,
		    {found("maps/e1m1.bsp") + wash_lines, 0, samples::present(t, 400)},
		    {found("maps/e1m1.bsp") + samples::listing_of(samples::dirty_textures(4)) + "\n"});
	}
	return v;
}

// Maps that fail inside a package: the walk goes on; the cleaner reads
// every later map and reports its own read errors, but prints no count line
// and writes nothing more.
std::vector<row> failure_rows()
{
	std::vector<row> v;
	const std::vector<fixture::texture> ta = samples::dirty_textures(1);
	const std::vector<fixture::texture> tb = samples::dirty_textures(2);
	const std::vector<fixture::texture> tc = samples::dirty_textures(3);
	const fixture::map a = fixture::make_map(ta);
	const fixture::map b = fixture::make_map(tb);
	const fixture::map c = fixture::make_map(tc);
	const std::string wash_lines = listing::wash_count(samples::dirty_present) + "\n";
	const std::string la = samples::listing_of(ta) + "\n";
	const std::string lc = samples::listing_of(tc) + "\n";
	fixture::map bad_version = a;
	put(bad_version.data, 0, 30);
	fixture::map bad_offset = b; // its last texture lies beyond the map's end
	put(bad_offset.data, bad_offset.lump_start + 4 * static_cast<std::int64_t>(b.header_pos.size()),
	    0x00100000);
	const auto wash_err = [](const std::string& s) { return listing::wash_error(s) + "\n"; };
	const auto view_err = [](const std::string& s) { return listing::view_error(s) + "\n"; };
	const auto add = [&v](std::string name, const bytes& data, outcome wash, outcome view) {
		v.push_back({.name = std::move(name), .path = "pak0.pak", .data = data,
		             .wash = std::move(wash), .view = std::move(view)});
	};

	{
		const auto p = fixture::make_pak({{"maps/a.bsp", bad_version.data},
		                                  {"maps/b.bsp", bad_offset.data},
		                                  {"maps/c.bsp", c.data}});
		add("FirstMapFails", p.data,
		    {found("maps/a.bsp") + wash_err(step::version) + found("maps/b.bsp") +
		         wash_err(step::headers_read) + found("maps/c.bsp") + "\n",
		     2},
		    {found("maps/a.bsp") + view_err(step::version) + found("maps/b.bsp") +
		     view_err(step::headers_read) + found("maps/c.bsp") + lc});
	}
	{
		const auto p = fixture::make_pak({{"maps/a.bsp", a.data},
		                                  {"maps/b.bsp", bad_offset.data},
		                                  {"maps/c.bsp", c.data},
		                                  {"maps/d.bsp", bad_version.data}});
		add("SecondMapFails", p.data,
		    {found("maps/a.bsp") + wash_lines + found("maps/b.bsp") + wash_err(step::headers_read) +
		         found("maps/c.bsp") + "\n" + found("maps/d.bsp") + wash_err(step::version),
		     2, samples::present(a, p.filepos[0])},
		    {found("maps/a.bsp") + la + found("maps/b.bsp") + view_err(step::headers_read) +
		     found("maps/c.bsp") + lc + found("maps/d.bsp") + view_err(step::version)});
	}
	{
		// Map headers that cannot be read: beyond the end, at a negative
		// position, fewer than 124 bytes before the end.
		auto p = fixture::make_pak({{"far.bsp", a.data},
		                            {"neg.bsp", a.data},
		                            {"min.bsp", a.data},
		                            {"short.bsp", a.data},
		                            {"ok.bsp", c.data}});
		const std::int64_t size = static_cast<std::int64_t>(p.data.size());
		put(p.data, p.dirofs + 56, size + 1000);
		put(p.data, p.dirofs + 64 + 56, -100);
		put(p.data, p.dirofs + 128 + 56, INT32_MIN);
		put(p.data, p.dirofs + 192 + 56, size - 123);
		add("MapHeadersThatCannotBeRead", p.data,
		    {found("far.bsp") + wash_err(step::header) + found("neg.bsp") + wash_err(step::header) +
		         found("min.bsp") + wash_err(step::header) + found("short.bsp") +
		         wash_err(step::header) + found("ok.bsp") + "\n",
		     2},
		    {found("far.bsp") + view_err(step::header) + found("neg.bsp") + view_err(step::header) +
		     found("min.bsp") + view_err(step::header) + found("short.bsp") +
		     view_err(step::header) + found("ok.bsp") + lc});
	}
	{
		// Every kind of read error of a later map is still reported.
		const auto count0 = fixture::make_map({});
		auto negative = c;
		put(negative.data, negative.lump_start, -1);
		auto p = fixture::make_pak({{"maps/a.bsp", bad_version.data},
		                            {"maps/short.bsp", {}},
		                            {"maps/count0.bsp", count0.data},
		                            {"maps/negative.bsp", negative.data},
		                            {"maps/c.bsp", c.data}});
		// The short map's header would begin 50 bytes before the file's end.
		put(p.data, p.dirofs + 64 + 56, static_cast<std::int64_t>(p.data.size()) - 50);
		add("LaterMapsReportTheirOwnErrors", p.data,
		    {found("maps/a.bsp") + wash_err(step::version) + found("maps/short.bsp") +
		         wash_err(step::header) + found("maps/count0.bsp") + wash_err(step::headers_alloc) +
		         found("maps/negative.bsp") + wash_err(step::offsets_alloc) + found("maps/c.bsp") +
		         "\n",
		     2},
		    {found("maps/a.bsp") + view_err(step::version) + found("maps/short.bsp") +
		     view_err(step::header) + found("maps/count0.bsp") + listing::count_line(0, 0) + "\n" +
		     found("maps/negative.bsp") + view_err(step::offsets_alloc) + found("maps/c.bsp") + lc});
	}
	return v;
}

INSTANTIATE_TEST_SUITE_P(Header, Dispatch, ::testing::ValuesIn(header_rows()),
                         inprocess::row_name<::testing::TestParamInfo<row>>);
INSTANTIATE_TEST_SUITE_P(Walk, Dispatch, ::testing::ValuesIn(walk_rows()),
                         inprocess::row_name<::testing::TestParamInfo<row>>);
INSTANTIATE_TEST_SUITE_P(FailingMaps, Dispatch, ::testing::ValuesIn(failure_rows()),
                         inprocess::row_name<::testing::TestParamInfo<row>>);

// Each map of a package is handled as the same map alone would be: its
// output and its written headers depend on nothing of the maps before it.
TEST(DispatchWalk, EachMapAsAlone)
{
	std::vector<fixture::entry> entries;
	std::string wash_want, view_want;
	std::vector<fixture::map> maps;
	for (int k = 0; k < 12; k++) {
		std::vector<fixture::texture> t;
		for (int j = 0; j <= k; j++)
			t.push_back({"t" + std::to_string(k) + "_" + std::to_string(j) + raw("\0x"),
			             static_cast<std::uint32_t>(8 * (j + 1)), static_cast<std::uint32_t>(k + 1),
			             j % 3 == 1, static_cast<std::size_t>(j * 5)});
		maps.push_back(fixture::make_map(t, {.lump_gap = static_cast<std::size_t>(k * 3)}));
		const std::string name = "maps/m" + std::to_string(k) + ".bsp";
		entries.push_back({name, maps.back().data});

		memory_files alone;
		alone.add("m.bsp", maps.back().data);
		const std::string head = listing::mipview_banner + listing::processing("m.bsp");
		const auto view = inprocess::run(inprocess::tool::mipview, {"m.bsp"}, alone);
		ASSERT_EQ(view.out.substr(0, head.size()), head);
		view_want += found(name) + view.out.substr(head.size()) + "\n";
		const std::string wash_head = listing::mipwash_prompt + listing::processing("m.bsp");
		const auto wash = inprocess::run(inprocess::tool::mipwash, {"m.bsp"}, alone);
		ASSERT_EQ(wash.out.substr(0, wash_head.size()), wash_head);
		wash_want += found(name) + wash.out.substr(wash_head.size()) + "\n";
	}
	const fixture::package p = fixture::make_pak(entries, 5);
	std::vector<std::int64_t> written;
	for (std::size_t k = 0; k < maps.size(); k++)
		written = written + samples::present(maps[k], p.filepos[k]);
	inprocess::expect_row({.name = "EachMapAsAlone", .path = "many.pak", .data = p.data,
	                       .wash = {{wash_want, 0, written}}, .view = {{view_want}}});
}

} // namespace
