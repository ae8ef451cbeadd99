// The texture-name cleaner: the map handler that carries out each map's
// cleaning plan in place, with the run-wide error flag that becomes the exit
// status, the text printer of what it did, its flavour of the shared
// dispatch and its run.
#ifndef MIPTOOLS_MIPWASH_H
#define MIPTOOLS_MIPWASH_H

#include <cstdint>

#include "common/dispatch.h"
#include "common/error.h"
#include "common/writer.h"
#include "mipwash/question.h"

namespace mipwash {

extern const tool_flavour flavour;

// Why the cleaner wrote fewer headers than the map has.
enum class write_stop : unsigned char {
	none,         // every present header was written back
	refused,      // the map was not read whole, or has no texture entries
	gate_closed,  // an earlier error of the run stops every later write
	write_failed, // a write was refused; `written` counts those before it
};

// What the cleaner did to one map.
struct cleaned_map {
	error failed;              // why the map was refused
	std::int32_t present = 0;  // present texture headers, when read whole
	std::int32_t written = 0;  // headers written back to the file
	write_stop stop = write_stop::none;
	bool report_write = false; // a refused write is the file's first: it is reported
};

// What a face makes of the cleaner's findings.
class cleaning_printer {
public:
	virtual void map_cleaned(const cleaned_map& done) = 0;
	// Written data refused at the close, the file's first refused write.
	virtual void close_refused() = 0;

protected:
	~cleaning_printer() = default;
};

// One run of the cleaner over files.
class cleaner final : public map_handler {
public:
	explicit cleaner(cleaning_printer& printer) : printer_(printer) {}

	// 0 until the first reported error of the run, then 2; the exit status.
	// Once set, no later map is written.
	int flag_error = 0;

	// Runs the shared dispatch on path with the cleaner's flavour and records
	// in flag_error what it reports.
	error wash_file(const char* path, walk_printer& walk, const file_opener& files = system_files());

	// Reads every present texture header of the map and, unless an error has
	// been reported in this run, writes each back with its name padded.
	void process_bspfile(stream& data, const map_place& place) override;

private:
	// A texture header that could not be written, while the headers are
	// written or when the file is closed, is reported once for a file,
	// whichever sees it first (a stdio stream keeps its error to the close):
	// true when this one is to be.
	bool first_write_error();

	cleaning_printer& printer_;
	bool write_error_reported_ = false;
};

// The cleaner's text: the count line, or the map's error.
class cleaning_text final : public cleaning_printer {
public:
	explicit cleaning_text(writer& out) : out_(out) {}
	void map_cleaned(const cleaned_map& done) override;
	void close_refused() override;

private:
	writer& out_;
};

// The whole program after the console set-up: banner, then the warning, the
// question answered from in and the cleaning of the one file named, or the
// usage, to out. Returns the exit status: 0, or 2 after any reported error,
// a wrong command line or output that could not be written.
int run(int argc, const char* const* argv, answer_source& in, writer& out,
        const file_opener& files = system_files());

} // namespace mipwash

#endif
