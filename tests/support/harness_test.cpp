// The harness's time limit: a child that never ends is killed once its time
// is up, whether it holds its output open, has closed it, or never reads
// its input. The child is this test program, which an environment variable
// tells to sleep before any test runs, so the same rows run natively, under
// qemu and under wine, and no stand-in test shows in a run as skipped.
#include "harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const role_variable = "MIPTOOLS_HARNESS_CHILD";

struct never_ending {
	const char* name;
	std::vector<int> closed; // standard descriptors the child starts without
	std::size_t input_bytes; // far more than a pipe holds: a feeder would block
};

std::ostream& operator<<(std::ostream& os, const never_ending& row)
{
	return os << row.name;
}

class TimeLimit : public testing::TestWithParam<never_ending> {};

// Set up before main: the child sleeps before GoogleTest starts, and a
// child that misses the variable runs no test (its filter matches none), so
// it cannot start children in turn.
const bool sleeping_child = [] {
	const char* role = std::getenv(role_variable);
	if (role && std::string(role) == "sleep") {
		std::fputs("child: sleeping\n", stdout);
		std::fflush(stdout);
		std::this_thread::sleep_for(std::chrono::hours(1));
	}
	return true;
}();

TEST_P(TimeLimit, ChildThatNeverEndsIsKilled)
{
	harness::run_options opt;
	opt.env = {{role_variable, "sleep"}};
	opt.time_limit = std::chrono::seconds(1);
	opt.closed = GetParam().closed;
	opt.input.assign(GetParam().input_bytes, 'n');
	const auto start = std::chrono::steady_clock::now();
	const harness::result r =
	    harness::run(HARNESS_TEST_PATH, {"--gtest_filter=NoTest.None"}, opt);
	const auto took = std::chrono::steady_clock::now() - start;
	EXPECT_TRUE(r.timed_out);
	EXPECT_EQ(r.status, 137); // 128 + SIGKILL, and the status Windows is given
	EXPECT_GE(took, std::chrono::milliseconds(900));
	EXPECT_LT(took, std::chrono::seconds(30));
	// What the child wrote before it was killed is kept.
	if (GetParam().closed.empty()) {
		EXPECT_NE(r.out.find("child: sleeping\n"), std::string::npos) << r.out;
	}
}

INSTANTIATE_TEST_SUITE_P(
    Harness, TimeLimit,
    testing::Values(never_ending{"OutputOpen", {}, 0}, never_ending{"OutputClosed", {1}, 0},
                    never_ending{"InputUnread", {}, 4 << 20}),
    [](const testing::TestParamInfo<never_ending>& row) { return std::string(row.param.name); });

// The same child without the variable ends at once, within its limit.
TEST(TimeLimitNotReached, ChildThatEndsInTimeIsNotMarked)
{
	harness::run_options opt;
	opt.time_limit = std::chrono::seconds(30);
	const harness::result r =
	    harness::run(HARNESS_TEST_PATH, {"--gtest_filter=NoTest.None"}, opt);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out.find("child: sleeping"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("[  PASSED  ] 0 tests"), std::string::npos) << r.out;
}

} // namespace
