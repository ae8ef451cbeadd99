// The texture-name cleaner: the yes/no question, the map handler that carries
// out each map's cleaning plan in place, with the run-wide error flag that
// becomes the exit status, and its run.
#ifndef MIPTOOLS_MIPWASH_H
#define MIPTOOLS_MIPWASH_H

#include <cstdint>
#include <cstdio>

#include "common/dispatch.h"
#include "common/records.h"

namespace mipwash {

// Prints question and " [Y/N] ", then reads characters from in until the
// first Y or N in either case. End of input answers no.
int confirm(const char* question, std::FILE* in);

extern const tool_flavour flavour;

// One run of the cleaner over files.
class cleaner final : public map_handler {
public:
	// 0 until the first reported error of the run, then 2; the exit status.
	// Once set, no later map is written.
	int flag_error = 0;

	// Runs the shared dispatch on path with the cleaner's flavour and records
	// in flag_error what it reports.
	file_report wash_file(const char* path, const file_opener& files = system_files());

	// Reads every present texture header of the map and, unless an error has
	// been reported in this run, writes each back with its name padded.
	map_summary process_bspfile(stream& data, const map_place& place) override;

private:
	// Reports a texture header that could not be written, while the headers
	// are written or when the file is closed: once for a file, whichever
	// sees it first (a stdio stream keeps its error to the close).
	void report_write_error();
	bool write_error_reported_ = false;
};

// The whole program after the console set-up: banner, then the warning, the
// question answered from in and the cleaning of the one file named, or the
// usage. Returns the exit status: 0, or 2 after any reported error, a wrong
// command line or output that could not be written.
int run(int argc, const char* const* argv, std::FILE* in,
        const file_opener& files = system_files());

} // namespace mipwash

#endif
