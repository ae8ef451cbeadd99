// The standard descriptors of both built programs: closed or unusable at the
// start, they never let output reach the named file; output that cannot be
// written (a full device, a pipe closed by its reader) ends the run with
// status 2 or by SIGPIPE, and never with a half-written header.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/startup.h"

#include "builder.h"
#include "harness.h"
#include "listing.h"
#include "reference.h"
#include "samples.h"

namespace {

using fixture::bytes;
using fixture::raw;
using samples::operator+;
using positions = std::vector<std::int64_t>;

// The name of a package's entry i: 55 bytes, the most that the field holds
// with a zero after them, so that few maps make a long report.
std::string entry_name(std::size_t i)
{
	char number[16];
	std::snprintf(number, sizeof number, "%05zu", i);
	return "maps/" + std::string(number) + std::string(41, 'x') + ".bsp";
}

// A package of count small maps; each map's one texture is "wall" with a
// stale tail.
struct many_maps {
	fixture::map m = fixture::make_map({{raw("wall\0old"), 16, 16}});
	fixture::package p;
	std::string wash_report, view_report;
	positions headers;

	explicit many_maps(std::size_t count)
	{
		std::vector<fixture::entry> entries;
		for (std::size_t i = 0; i < count; i++) {
			const std::string name = entry_name(i);
			entries.push_back({name, m.data});
			wash_report += listing::found(name) + listing::wash_count(1) + "\n";
			view_report += listing::found(name) + listing::count_line(1, 1) +
			               listing::texture_line("wall", 16, 16) + "\n";
		}
		p = fixture::make_pak(entries);
		for (const std::int64_t at : p.filepos)
			headers = headers + samples::present(m, at);
	}

	// How far the cleaner got: the count of maps cleaned, if they are the
	// first ones and every other map is untouched, else -1.
	long cleaned_prefix(const bytes& after) const
	{
		const std::string clean = std::string("wall", 4) + std::string(12, '\0');
		const std::string old = raw("wall\0old") + std::string(8, '\0');
		long cleaned = 0;
		for (std::size_t i = 0; i < headers.size(); i++) {
			const auto at = static_cast<std::ptrdiff_t>(headers[i]);
			const std::string name(after.begin() + at, after.begin() + at + 16);
			if (name == clean && cleaned == static_cast<long>(i))
				cleaned++;
			else if (name != old)
				return -1;
		}
		return cleaned;
	}
};

// How many maps make both tools' reports longer than `length`: the
// cleaner's, the shorter one, has one line of the same length per map.
std::size_t maps_reporting_over(std::size_t length)
{
	return length / (listing::found(entry_name(0)) + listing::wash_count(1) + "\n").size() + 1;
}

// Whatever descriptors 0, 1 and 2 are at the start (closed, or on Windows
// without a handle; read-only, a directory, a full device), the file
// receives nothing but its padded headers: a descriptor left closed would be
// the file's, and the report, which outgrows the output buffer here, would be
// flushed into it while the file is open. Output that cannot be written ends
// with status 2, and no standard input answers no.
TEST(StandardDescriptors, FileReceivesOnlyItsHeaders)
{
	const many_maps many(maps_reporting_over(OUTPUT_BUFFER_SIZE));
	ASSERT_GT(many.wash_report.size(), OUTPUT_BUFFER_SIZE);
	harness::scratch_dir dir;
	const std::string path = dir.path("many.pak");
#ifndef _WIN32
	const std::string read_only = dir.path("out.txt");
	fixture::write_file(read_only, {});
	const std::string folder = dir.path("folder");
	std::filesystem::create_directory(folder);
#endif
	const struct {
		const char* label;
		std::vector<int> closed;
		std::string stdout_path; // empty: a pipe
		bool read_only;
	} cases[] = {
		{"0 closed", {0}, "", false},
		{"1 closed", {1}, "", false},
		{"2 closed", {2}, "", false},
		{"1 and 2 closed", {1, 2}, "", false},
		{"all closed", {0, 1, 2}, "", false},
#ifndef _WIN32
		{"1 a read-only file", {}, read_only, true},
		{"1 a directory", {}, folder, true},
		{"1 a full device", {}, "/dev/full", false},
#endif
	};
	for (const auto& c : cases) {
		const auto closed = [&c](int fd) {
			return std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
		};
		const bool captured = c.stdout_path.empty() && !closed(1);
		for (const bool cleaner : {true, false}) {
			SCOPED_TRACE(std::string(c.label) + (cleaner ? ", mipwash" : ", mipview"));
			fixture::write_file(path, many.p.data);
			harness::run_options opt;
			opt.input = "y\n";
			opt.closed = c.closed;
			if (!c.stdout_path.empty())
				opt.stdout_path = c.stdout_path;
			opt.stdout_read_only = c.read_only;
			const auto r = harness::run(cleaner ? MIPWASH_PATH : MIPVIEW_PATH, {path}, opt);

			const bool answered = !cleaner || !closed(0);
			const std::string out =
				!cleaner   ? listing::mipview_banner + listing::processing(path) + many.view_report
				: answered ? listing::mipwash_prompt + listing::processing(path) + many.wash_report
				           : listing::mipwash_prompt + "\n";
			EXPECT_EQ(r.out, captured ? out : "");
			EXPECT_EQ(r.status, captured ? 0 : 2);
			EXPECT_EQ(reference::difference(fixture::read_file(path),
			                                reference::washed(many.p.data, cleaner && answered
			                                                                   ? many.headers
			                                                                   : positions{})),
			          "");
		}
	}
#ifndef _WIN32
	EXPECT_EQ(fixture::read_file(read_only), bytes{});
#endif
}

#ifndef _WIN32
// A full device swallows nothing: neither tool ends with status 0 then, and
// the cleaner's file holds only whole header writes. A report of four times
// the output buffer fails at each of its flushes on the way; the run still
// goes through every map once.
TEST(StandardOutput, FullDeviceIsAFailure)
{
	harness::scratch_dir dir;
	const many_maps few(3), many(maps_reporting_over(4 * OUTPUT_BUFFER_SIZE));
	const std::string path = dir.path("p.pak");
	harness::run_options opt;
	opt.stdout_path = "/dev/full";
	EXPECT_EQ(harness::run(MIPVIEW_PATH, {}, opt).status, 2);
	for (const many_maps* k : {&few, &many}) {
		SCOPED_TRACE(k->headers.size());
		fixture::write_file(path, k->p.data);
		opt.input.clear();
		EXPECT_EQ(harness::run(MIPVIEW_PATH, {path}, opt).status, 2);
		EXPECT_EQ(fixture::read_file(path), k->p.data);
		opt.input = "n\n";
		EXPECT_EQ(harness::run(MIPWASH_PATH, {path}, opt).status, 2);
		EXPECT_EQ(fixture::read_file(path), k->p.data);
		opt.input = "y\n";
		EXPECT_EQ(harness::run(MIPWASH_PATH, {path}, opt).status, 2);
		EXPECT_EQ(k->cleaned_prefix(fixture::read_file(path)), static_cast<long>(k->headers.size()));
	}
}

// A pipe closed by its reader ends a run by SIGPIPE at the next write; with
// SIGPIPE ignored the run goes on to its end and fails with status 2.
TEST(StandardOutput, ClosedPipe)
{
	harness::scratch_dir dir;
	const many_maps few(3);
	const std::string path = dir.path("p.pak");
	fixture::write_file(path, few.p.data);
	harness::run_options opt;
	opt.output_limit = 0;
	EXPECT_EQ(harness::run(MIPVIEW_PATH, {path}, opt).status, 128 + SIGPIPE);
	opt.input = "y\n";
	// The prompt is the cleaner's first write, before anything is opened.
	EXPECT_EQ(harness::run(MIPWASH_PATH, {path}, opt).status, 128 + SIGPIPE);
	EXPECT_EQ(fixture::read_file(path), few.p.data);

	opt.ignore_sigpipe = true;
	EXPECT_EQ(harness::run(MIPWASH_PATH, {path}, opt).status, 2);
	EXPECT_EQ(few.cleaned_prefix(fixture::read_file(path)), 3);
	opt.input.clear();
	EXPECT_EQ(harness::run(MIPVIEW_PATH, {path}, opt).status, 2);
}

// A reader that goes away in the middle of a cleaner's run ends it there:
// the maps before are cleaned, the ones after untouched, none half-done. The
// report is twice what the output buffer and the pipe hold, so the run ends
// early however late the reader closes the pipe.
TEST(StandardOutput, PipeClosedDuringCleaning)
{
	constexpr std::size_t pipe_capacity = 1 << 16; // Linux's default
	harness::scratch_dir dir;
	const many_maps many(maps_reporting_over(2 * (OUTPUT_BUFFER_SIZE + pipe_capacity)));
	const std::string path = dir.path("many.pak");
	fixture::write_file(path, many.p.data);
	harness::run_options opt;
	opt.input = "y\n";
	opt.output_limit = listing::mipwash_prompt.size();
	const auto r = harness::run(MIPWASH_PATH, {path}, opt);
	EXPECT_EQ(r.out, listing::mipwash_prompt);
	EXPECT_EQ(r.status, 128 + SIGPIPE);
	const long cleaned = many.cleaned_prefix(fixture::read_file(path));
	EXPECT_GT(cleaned, 0);
	EXPECT_LT(cleaned, static_cast<long>(many.headers.size()));
}
#endif

} // namespace
