// When a run ends by keeping its console window open: only on a console that
// serves the program alone, with standard input and standard output both on
// it. The decision takes the facts as arguments, so its table runs on every
// system; windows_test.cpp runs the programs on such a console.
#include <gtest/gtest.h>

#include "common/console_window.h"

namespace {

TEST(CloseWindowDecision, OnlyAConsoleOfTheProgramsOwnWithBothStreamsOnIt)
{
	struct row {
		unsigned long processes;
		bool input_is_console;
		bool output_is_console;
		bool holds;
		const char* what;
	};
	const row rows[] = {
		{1, true, true, true, "started from Explorer: double-clicked, or a map dropped on it"},
		{2, true, true, false, "run from cmd or PowerShell, which share its console"},
		{3, true, true, false, "a shell started from another shell"},
		{0, true, true, false, "no count: GetConsoleProcessList failed"},
		{0, false, false, false, "no console at all"},
		{1, false, true, false, "its own console, but the answer from a pipe or a file"},
		{1, true, false, false, "its own console, but the output to a pipe or a file"},
		{1, false, false, false, "its own console, both streams redirected"},
		{2, false, true, false, "echo y| mipwash in cmd"},
		{2, true, false, false, "mipview pak0.pak | more in cmd"},
	};
	for (const row& r : rows)
		EXPECT_EQ(console_window_is_own(r.processes, r.input_is_console, r.output_is_console),
		          r.holds)
			<< r.what;
}

} // namespace
