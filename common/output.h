// Where the tools print: standard output, or the stream that set_output
// names (the in-process tests capture a run's text this way), whether that
// is a terminal, and how a name read from a file is shown there.
#ifndef MIPTOOLS_COMMON_OUTPUT_H
#define MIPTOOLS_COMMON_OUTPUT_H

#include <cstddef>
#include <cstdio>

// True when the output is a terminal (a console on Windows): standard
// output as found by setup_console, or as set_output says.
bool output_is_terminal();

// Where the tools print: standard output, unless set_output has named
// another stream. out null is standard output.
std::FILE* output();
void set_output(std::FILE* out, bool terminal);

// While set, out_printf and out_write print nothing: a caller that shows a
// run's findings in another form (the checker's JSON) keeps its texts out.
void discard_output(bool discard);

// printf and fwrite to output().
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void out_printf(const char* format, ...);
void out_write(const void* bytes, std::size_t n);

// Flushes output(); false when any of its text could not be written.
bool output_flushed();

// Copies n bytes of a name read from a file to dst. On a terminal each
// control byte (below 0x20, and 0x7F) becomes '?', one for one, so a map
// cannot send escape sequences to the screen; otherwise the bytes stand.
void copy_shown_name(char* dst, const char* src, std::size_t n, bool terminal);

#endif
