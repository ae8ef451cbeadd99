// Runs a tool's whole program in this process over files held in memory:
// its text captured, its exit status returned, the files' bytes left in the
// memory_files for the test to compare. What the command line alone can
// show (descriptors, terminals, signals, real files) stays with the
// subprocess harness.
//
// On top of it, the rows of the behaviour tables: one file, given to each
// tool that the row names on a fresh copy, and what that tool must print,
// exit with and leave in the file.
#ifndef MIPTOOLS_TESTS_INPROCESS_H
#define MIPTOOLS_TESTS_INPROCESS_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "common/stream_memory.h"
#include "mipcheck/mipcheck.h"

namespace inprocess {

enum class tool { mipview, mipwash, mipcheck };

struct result {
	std::string out;  // everything the run printed
	int status = -1;  // what the program would exit with
	// mipcheck: what it printed for each map, as the run recorded it.
	std::vector<mipcheck::map_outcome> maps;
};

// Runs tool with args (the program name not included), answering its
// question from input, over files: files in memory, or any other set, such
// as the sparse ones of sparse_files.h. terminal: the output counts as a
// terminal.
result run(tool t, const std::vector<std::string>& args, const file_opener& files,
           const std::string& input = "y", bool terminal = false);

// ---- rows of the behaviour tables -------------------------------------------

using bytes = std::vector<unsigned char>;

// What one tool must do with a row's file.
struct outcome {
	std::string body{}; // printed after the "*** Processing" line
	int status = 0;
	// The cleaner's file afterwards: the original bytes with the names of the
	// headers at these positions padded. The lister's and the checker's file
	// never changes.
	std::vector<std::int64_t> written{};
	// In place of `written`, the exact bytes the file holds afterwards.
	std::optional<bytes> after{};
	// Other bodies that are right as well: where a run asks for more memory
	// than a host may give, the refusal's message.
	std::vector<std::string> or_body{};
};

struct row {
	std::string name{};            // the row's test name: letters, digits, '_'
	std::string path = "e1m1.bsp"; // the one argument, and the file's name
	std::optional<bytes> data{};   // the file; none: no file of that name
	bool denied = false;           // opening the name is refused
	std::vector<transfer_fault> faults{};
	bool close_fails = false;
	bool size_unknown = false;     // the file's length cannot be told
	bool terminal = false;         // the output counts as a terminal
	std::optional<outcome> wash{}; // none: the row is not for the cleaner
	std::optional<outcome> view{}; // none: the row is not for the lister
	std::optional<outcome> check{}; // none: the row is not for the checker
};

// Runs the row through each tool that it names, each on a fresh copy of the
// file answered with yes, and adds a test failure for every difference in
// the output, the status or the file's bytes, and when the checker opened
// the file for writing.
void expect_row(const row& r);

// The row's name as its test's name (INSTANTIATE_TEST_SUITE_P).
template <class ParamInfo>
std::string row_name(const ParamInfo& info)
{
	return info.param.name;
}

// A failing row is shown by its name, not as bytes.
inline std::ostream& operator<<(std::ostream& os, const row& r)
{
	return os << r.name;
}

} // namespace inprocess

#endif
