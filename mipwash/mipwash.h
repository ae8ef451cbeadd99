// The texture-name cleaner: its run-wide error flag, the yes/no question and
// the map handler that pads texture names in place.
#ifndef MIPTOOLS_MIPWASH_H
#define MIPTOOLS_MIPWASH_H

#include <cstdint>
#include <cstdio>

#include "common/dispatch.h"
#include "common/records.h"

namespace mipwash {

// 0 until the first reported error of the run, then 2; the exit status.
extern int flag_error;

// Prints question and " [Y/N] ", then reads characters from in until the
// first Y or N in either case. End of input answers no.
int confirm(const char* question, std::FILE* in);

// Runs the shared dispatch on path with the cleaner's flavour and records in
// flag_error what it reports.
void wash_file(const char* path);

// Zeroes every byte of name after its first zero byte, and the 16th byte.
void pad_name(char (&name)[MIPTEX_NAME_SIZE]);

// Reads every present texture header of the map at bspofs and, unless an
// error has been reported in this run, writes each back with its name padded.
void process_bspfile(stream& data, std::int32_t bspofs);

// Reports a texture header that could not be written, while the headers are
// written or when the file is closed.
void report_write_error();

extern const tool_flavour flavour;

} // namespace mipwash

#endif
