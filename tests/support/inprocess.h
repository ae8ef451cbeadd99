// Runs a tool's whole program in this process over files held in memory:
// its text captured, its exit status returned, the files' bytes left in the
// memory_files for the test to compare. What the command line alone can
// show (descriptors, terminals, signals, real files) stays with the
// subprocess harness.
#ifndef MIPTOOLS_TESTS_INPROCESS_H
#define MIPTOOLS_TESTS_INPROCESS_H

#include <string>
#include <vector>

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
// question from input, over files. terminal: the output counts as a terminal.
result run(tool t, const std::vector<std::string>& args, memory_files& files,
           const std::string& input = "y", bool terminal = false);

} // namespace inprocess

#endif
