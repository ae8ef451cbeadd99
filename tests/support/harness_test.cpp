// The harness's time limit: a child that never ends is killed once its time
// is up, whether it holds its output open, has closed it, or never reads
// its input. The child is this test program running only its test
// TimeLimitChild.Sleeps, which an environment variable tells to sleep, so the
// same rows run natively, under qemu and under wine.
#include "harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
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

// A test of its own, so that a child that misses the variable ends at
// once instead of starting children in turn.
TEST(TimeLimitChild, Sleeps)
{
	const char* role = std::getenv(role_variable);
	if (!role || std::string(role) != "sleep")
		GTEST_SKIP() << "sleeps only as the child of the TimeLimit rows";
	std::this_thread::sleep_for(std::chrono::hours(1));
}

TEST_P(TimeLimit, ChildThatNeverEndsIsKilled)
{
	harness::run_options opt;
	opt.env = {{role_variable, "sleep"}};
	opt.time_limit = std::chrono::seconds(1);
	opt.closed = GetParam().closed;
	opt.input.assign(GetParam().input_bytes, 'n');
	const auto start = std::chrono::steady_clock::now();
	const harness::result r =
	    harness::run(HARNESS_TEST_PATH, {"--gtest_filter=TimeLimitChild.Sleeps"}, opt);
	const auto took = std::chrono::steady_clock::now() - start;
	EXPECT_TRUE(r.timed_out);
	EXPECT_EQ(r.status, 137); // 128 + SIGKILL, and the status Windows is given
	EXPECT_GE(took, std::chrono::milliseconds(900));
	EXPECT_LT(took, std::chrono::seconds(30));
	// What the child wrote before it was killed is kept.
	if (GetParam().closed.empty()) {
		EXPECT_NE(r.out.find("[ RUN      ] TimeLimitChild.Sleeps"), std::string::npos) << r.out;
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
	    harness::run(HARNESS_TEST_PATH, {"--gtest_filter=TimeLimitChild.Sleeps"}, opt);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.status, 0);
	EXPECT_NE(r.out.find("[  SKIPPED ] TimeLimitChild.Sleeps"), std::string::npos) << r.out;
}

} // namespace
