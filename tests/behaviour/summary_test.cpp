// What the walk and the handlers find: the file's result and, for each map
// handed to the handler, its place and what the handler found (the step that
// failed, the present headers, the headers written back and why no more
// were), as their printers are handed them. Each row runs the lister and the
// cleaner in this process over one file in memory; the text is another
// table's concern.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "builder.h"
#include "common/dispatch.h"
#include "common/stream_memory.h"
#include "inprocess.h"
#include "mipview/mipview.h"
#include "mipwash/mipwash.h"

namespace {

using fixture::bytes;

// What a handler found for one map.
struct found {
	error failed;
	std::int32_t present = 0;
	std::int32_t written = 0;
	mipwash::write_stop stop = mipwash::write_stop::none; // the cleaner's
};

struct summary_row {
	const char* label;
	std::string file;          // the name handed to process_file
	bytes data;                // absent from the set when empty
	std::vector<transfer_fault> faults;
	error_code result;         // with either tool
	std::vector<std::string> names; // the maps' entry names, "" for a lone map
	std::vector<found> listed;  // the lister's findings
	std::vector<found> cleaned; // the cleaner's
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

// Keeps what the walk and a handler hand to their printers.
class recorder final : public walk_printer,
                       public mipview::listing_printer,
                       public mipwash::cleaning_printer {
public:
	std::vector<std::string> names;
	std::vector<found> maps;
	std::vector<error> file_errors;

	void processing(const char*) override {}
	void file_failed(const error& e) override { file_errors.push_back(e); }
	void map_begins(const map_place& place) override
	{
		EXPECT_TRUE(place.in_package);
		names.emplace_back(place.name, place.name_length);
	}
	void map_ends(const map_place&) override {}
	void map_listed(const map_textures& m) override
	{
		maps.push_back({m.failed, m.failed ? 0 : m.present, 0, {}});
	}
	void map_cleaned(const mipwash::cleaned_map& done) override
	{
		maps.push_back({done.failed, done.present, done.written, done.stop});
	}
	void close_refused() override {}
};

// Runs one tool's handler over the row's file and checks what it found.
template <class Handler>
void expect_report(const summary_row& row, const tool_flavour& tool,
                   const std::vector<found>& expected)
{
	memory_files files;
	if (!row.data.empty())
		files.add(row.file, row.data).faults = row.faults;
	recorder record;
	Handler handler(record);
	const error result = process_file(row.file.c_str(), tool, handler, record, files);

	EXPECT_EQ(result.code, row.result);
	// The walk tells why it stopped, as its result does.
	EXPECT_EQ(record.file_errors.size(), result ? 1u : 0u);
	const std::vector<found>& maps = record.maps;
	ASSERT_EQ(maps.size(), expected.size());
	ASSERT_EQ(row.names.size(), expected.size()) << "the row names every map";
	// A lone map is not announced.
	if (record.names.empty() && !maps.empty())
		record.names.assign(maps.size(), "");
	ASSERT_EQ(record.names.size(), expected.size());
	for (std::size_t i = 0; i < maps.size(); i++) {
		SCOPED_TRACE("map " + std::to_string(i));
		EXPECT_EQ(record.names[i], row.names[i]);
		EXPECT_EQ(maps[i].failed, expected[i].failed);
		EXPECT_EQ(maps[i].present, expected[i].present);
		EXPECT_EQ(maps[i].written, expected[i].written);
		EXPECT_EQ(maps[i].stop, expected[i].stop);
	}
}

class Summary : public ::testing::TestWithParam<summary_row> {};

TEST_P(Summary, ListerAndCleaner)
{
	const summary_row& row = GetParam();
	{
		SCOPED_TRACE("mipview");
		expect_report<mipview::lister>(row, mipview::flavour, row.listed);
	}
	{
		SCOPED_TRACE("mipwash");
		expect_report<mipwash::cleaner>(row, mipwash::flavour, row.cleaned);
	}
}

constexpr error none{};
constexpr error version{error_code::bsp_version};
constexpr error header{error_code::bsp_header};
constexpr error no_headers{error_code::headers_alloc};
using mipwash::write_stop;
// The lister writes nothing.
constexpr auto read_only = write_stop::none;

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
		{"WholeMap", "a.bsp", fixture::make_map(with_missing).data, {}, error_code::none, {""},
		 {{none, 2, 0, read_only}}, {{none, 2, 2, write_stop::none}}},
		{"NoTextureEntries", "a.bsp", map_of(0), {}, error_code::none, {""},
		 {{none, 0, 0, read_only}}, {{no_headers, 0, 0, write_stop::refused}}},
		{"WrongVersion", "a.bsp", map_of(2, 30), {}, error_code::none, {""},
		 {{version, 0, 0, read_only}}, {{version, 0, 0, write_stop::refused}}},
		{"ShortHeader", "a.bsp", fixture::prefix(map_of(1), 100), {}, error_code::none, {""},
		 {{header, 0, 0, read_only}}, {{header, 0, 0, write_stop::refused}}},
		{"WriteRefused", "a.bsp", map_of(3), {{true, third_header()}}, error_code::none, {""},
		 {{none, 3, 0, read_only}}, {{none, 3, 2, write_stop::write_failed}}},
		{"PackageAfterAnError", "p.pak", failing_then_whole(), {}, error_code::none,
		 {"maps/bad.bsp", "maps/good.bsp"},
		 {{version, 0, 0, read_only}, {none, 2, 0, read_only}},
		 {{version, 0, 0, write_stop::refused}, {none, 2, 0, write_stop::gate_closed}}},
		{"NotFound", "a.bsp", {}, {}, error_code::not_found, {}, {}, {}},
		{"UnknownType", "a.txt", fixture::text("text"), {}, error_code::unknown_type, {}, {}, {}},
	};
}

INSTANTIATE_TEST_SUITE_P(Rows, Summary, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<summary_row>& row) {
	                         return std::string(row.param.label);
                         });

} // namespace
