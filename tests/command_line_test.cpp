// The command line of both built programs: exactly one argument, else the
// banner and the usage (status 2 for the cleaner, 0 for the lister) with
// nothing opened and no input read; and the cleaner's question, which the
// first Y or N of standard input answers, in either case, wherever it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answer_rows.h"
#include "builder.h"
#include "harness.h"
#include "listing.h"
#include "reference.h"
#include "samples.h"

namespace {

using answer_rows::answer;
using fixture::bytes;

// A run whose standard input is a regular file, so that how much of it the
// child consumed can be told afterwards.
harness::result run_measured(const harness::scratch_dir& dir, const std::string& program,
                             const std::vector<std::string>& args, const std::string& input)
{
	const std::string in_path = dir.path("stdin.txt");
	fixture::write_file(in_path, fixture::text(input));
	harness::run_options opt;
	opt.stdin_path = in_path;
	return harness::run(program, args, opt);
}

TEST(CommandLine, WrongArgumentCountShowsTheUsage)
{
	harness::scratch_dir dir;
	const std::string map = dir.path("e1m1.bsp");
	const fixture::map m = samples::dirty_map();
	fixture::write_file(map, m.data);
	const std::vector<std::vector<std::string>> cases = {
		{}, {map, map}, {map, "y"}, {"a", "b", "c"}, {"", ""},
	};
	for (const auto& args : cases) {
		SCOPED_TRACE(testing::PrintToString(args));
		const auto w = run_measured(dir, MIPWASH_PATH, args, "y\ny\n");
		EXPECT_EQ(w.out, listing::mipwash_usage);
		EXPECT_EQ(w.status, 2);
		EXPECT_EQ(w.input_consumed, 0) << "standard input was read";
		const auto v = harness::run(MIPVIEW_PATH, args);
		EXPECT_EQ(v.out, listing::mipview_usage);
		EXPECT_EQ(v.status, 0);
	}
	EXPECT_EQ(fixture::read_file(map), m.data);

	// The same measure on a run that asks: there the answer is read.
	const auto asked = run_measured(dir, MIPWASH_PATH, {map}, "n\n");
	EXPECT_EQ(asked.out, listing::mipwash_prompt);
	EXPECT_EQ(asked.status, 0);
	EXPECT_GT(asked.input_consumed, 0);
}

class Question : public ::testing::TestWithParam<answer> {};

TEST_P(Question, FirstYOrNDecides)
{
	const answer& a = GetParam();
	harness::scratch_dir dir;
	const std::string path = dir.path("e1m1.bsp");
	const fixture::map m = samples::dirty_map();
	fixture::write_file(path, m.data);
	harness::run_options opt;
	opt.input = a.input;
	const auto r = harness::run(MIPWASH_PATH, {path}, opt);
	if (a.yes) {
		EXPECT_EQ(r.out, listing::mipwash_prompt + listing::processing(path) +
		                     listing::wash_count(samples::dirty_present));
		EXPECT_EQ(reference::difference(fixture::read_file(path),
		                                reference::washed(m.data, samples::present(m))),
		          "");
	} else {
		EXPECT_EQ(r.out, listing::mipwash_prompt + (a.end_of_input ? "\n" : ""));
		EXPECT_EQ(fixture::read_file(path), m.data);
	}
	EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, Question, ::testing::ValuesIn(answer_rows::answers),
                         [](const ::testing::TestParamInfo<answer>& i) { return std::string(i.param.name); });

} // namespace
