// Process set-up, first thing in main.
#ifndef MIPTOOLS_COMMON_STARTUP_H
#define MIPTOOLS_COMMON_STARTUP_H

#include <cstddef>

// The size of standard output's buffer when it is redirected.
constexpr std::size_t OUTPUT_BUFFER_SIZE = 1 << 16;

// Descriptors 0, 1 and 2 that are closed are opened on the null device
// (read-only, so that output there still fails and is reported), so the
// named file can never take one of them; a file-size limit makes a refused
// write fail instead of killing the process (SIGXFSZ ignored); standard
// output is unbuffered on a terminal and block-buffered when redirected.
// Returns whether standard output is a terminal.
bool setup_console();

#endif
