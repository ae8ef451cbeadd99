// What process_file returns: the file's result and, for each map handed to
// the handler, its place and the handler's summary (the step that failed,
// the present headers, the headers written back and why no more were).
// Each row runs the lister and the cleaner in this process over one file in
// memory; their printed output is another table's concern and is dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "builder.h"
#include "common/output.h"
#include "common/stream_memory.h"
#include "inprocess.h"
#include "mipview/mipview.h"
#include "mipwash/mipwash.h"

namespace {

using fixture::bytes;

struct summary_row {
	const char* label;
	std::string file;          // the name handed to process_file
	bytes data;                // absent from the set when empty
	std::vector<transfer_fault> faults;
	file_result result;        // with either tool
	std::vector<std::string> names; // the maps' entry names, "" for a lone map
	std::vector<map_summary> listed;  // the lister's summaries
	std::vector<map_summary> cleaned; // the cleaner's
};

void PrintTo(const summary_row& row, std::ostream* os)
{
	*os << row.label;
}

bytes map_of(std::int32_t present, std::int32_t version = 29)
{
	std::vector<fixture::texture> textures(static_cast<std::size_t>(present));
	fixture::map_options options;
	options.version = version;
	return fixture::make_map(textures, options).data;
}

// Runs one tool's handler over the row's file and checks the report.
void expect_report(const summary_row& row, map_handler& handler, const tool_flavour& tool,
                   const std::vector<map_summary>& expected)
{
	memory_files files;
	if (!row.data.empty())
		files.add(row.file, row.data).faults = row.faults;
	const inprocess::temp_file out;
	set_output(out.f, false);
	const file_report report = process_file(row.file.c_str(), tool, handler, files);
	set_output(nullptr, false);

	EXPECT_EQ(report.result, row.result);
	const auto maps = report.maps();
	ASSERT_EQ(maps.size(), expected.size());
	ASSERT_EQ(row.names.size(), expected.size()) << "the row names every map";
	for (std::size_t i = 0; i < maps.size(); i++) {
		SCOPED_TRACE("map " + std::to_string(i));
		const map_place& place = maps[i].place;
		EXPECT_EQ(std::string(place.name ? place.name : "", place.name_length), row.names[i]);
		EXPECT_EQ(place.in_package, !row.names[i].empty());
		const map_summary& s = maps[i].summary;
		EXPECT_EQ(s.failed, expected[i].failed);
		EXPECT_EQ(s.present, expected[i].present);
		EXPECT_EQ(s.written, expected[i].written);
		EXPECT_EQ(s.stop, expected[i].stop);
	}
}

class Summary : public ::testing::TestWithParam<summary_row> {};

TEST_P(Summary, ListerAndCleaner)
{
	const summary_row& row = GetParam();
	{
		SCOPED_TRACE("mipview");
		mipview::lister lister;
		expect_report(row, lister, mipview::flavour, row.listed);
	}
	{
		SCOPED_TRACE("mipwash");
		mipwash::cleaner cleaner;
		expect_report(row, cleaner, mipwash::flavour, row.cleaned);
	}
}

constexpr auto none = read_step::none;
constexpr auto read_only = write_stop::read_only;

// A package of a map that fails, a file that is no map, and a whole map.
bytes failing_then_whole()
{
	return fixture::make_pak({{"maps/bad.bsp", map_of(2, 30)},
	                          {"readme.txt", fixture::text("hello")},
	                          {"maps/good.bsp", map_of(2)}})
		.data;
}

// The position of the third texture header of map_of(3).
std::int64_t third_header()
{
	return fixture::make_map(std::vector<fixture::texture>(3)).header_pos[2];
}

std::vector<summary_row> rows()
{
	std::vector<fixture::texture> with_missing(3);
	with_missing[1].missing = true;
	return {
		{"WholeMap", "a.bsp", fixture::make_map(with_missing).data, {}, file_result::done, {""},
		 {{none, 2, 0, read_only}}, {{none, 2, 2, write_stop::none}}},
		{"NoTextureEntries", "a.bsp", map_of(0), {}, file_result::done, {""},
		 {{none, 0, 0, read_only}}, {{read_step::headers_alloc, 0, 0, write_stop::refused}}},
		{"WrongVersion", "a.bsp", map_of(2, 30), {}, file_result::done, {""},
		 {{read_step::version, 0, 0, read_only}}, {{read_step::version, 0, 0, write_stop::refused}}},
		{"ShortHeader", "a.bsp", fixture::prefix(map_of(1), 100), {}, file_result::done, {""},
		 {{read_step::header, 0, 0, read_only}}, {{read_step::header, 0, 0, write_stop::refused}}},
		{"WriteRefused", "a.bsp", map_of(3), {{true, third_header()}}, file_result::done, {""},
		 {{none, 3, 0, read_only}}, {{none, 3, 2, write_stop::write_failed}}},
		{"PackageAfterAnError", "p.pak", failing_then_whole(), {}, file_result::done,
		 {"maps/bad.bsp", "maps/good.bsp"},
		 {{read_step::version, 0, 0, read_only}, {none, 2, 0, read_only}},
		 {{read_step::version, 0, 0, write_stop::refused}, {none, 2, 0, write_stop::gate_closed}}},
		{"NotFound", "a.bsp", {}, {}, file_result::not_opened, {}, {}, {}},
		{"UnknownType", "a.txt", fixture::text("text"), {}, file_result::unknown_type, {}, {}, {}},
	};
}

INSTANTIATE_TEST_SUITE_P(Rows, Summary, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<summary_row>& row) {
	                         return std::string(row.param.label);
                         });

} // namespace
