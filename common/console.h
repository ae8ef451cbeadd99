// The console side of both tools: setting up the standard streams at start,
// and showing names read from a file on a terminal.
#ifndef MIPTOOLS_COMMON_CONSOLE_H
#define MIPTOOLS_COMMON_CONSOLE_H

#include <cstddef>

// Process set-up, first thing in main: descriptors 0, 1 and 2 that are
// closed are opened on the null device (read-only, so that output there
// still fails and is reported), so the named file can never take one of
// them; a file-size limit makes a refused write fail instead of killing the
// process (SIGXFSZ ignored); standard output is unbuffered on a terminal
// and block-buffered when redirected.
void setup_console();

// True when standard output is a terminal (a console on Windows), as found
// by setup_console.
bool output_is_terminal();

// Copies n bytes of a name read from a file to dst. On a terminal each
// control byte (below 0x20, and 0x7F) becomes '?', one for one, so a map
// cannot send escape sequences to the screen; otherwise the bytes stand.
void copy_shown_name(char* dst, const char* src, std::size_t n, bool terminal);

#endif
