// The console side of the tools: setting up the standard streams at start,
// the stream that every text of a run goes to, showing names read from a
// file on a terminal, and keeping open at the end a Windows console window
// that was made for the program alone.
#ifndef MIPTOOLS_COMMON_CONSOLE_H
#define MIPTOOLS_COMMON_CONSOLE_H

#include <cstddef>
#include <cstdio>

// Process set-up, first thing in main: descriptors 0, 1 and 2 that are
// closed are opened on the null device (read-only, so that output there
// still fails and is reported), so the named file can never take one of
// them; a file-size limit makes a refused write fail instead of killing the
// process (SIGXFSZ ignored); standard output is unbuffered on a terminal
// and block-buffered when redirected.
void setup_console();

// True when the output is a terminal (a console on Windows): standard
// output as found by setup_console, or as set_output says.
bool output_is_terminal();

// Where the tools print: standard output, unless set_output has named
// another stream (the in-process tests capture a run's text this way).
std::FILE* output();
void set_output(std::FILE* out, bool terminal);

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

// The text that hold_console_window prints, with no line end: the Enter that
// the user types ends its line.
inline constexpr char close_window_prompt[] = "Press Enter to close this window.";

// True when the console's window would close with the program and take its
// last lines with it: the console serves this process alone (processes is
// the count that GetConsoleProcessList gives, 1 when Explorer started the
// program, double-clicked or with a file dropped on it) and standard input
// and standard output are both that console. A shell that shares the
// console, a pipe or a file on either stream, all make it false.
bool console_window_is_own(unsigned long processes, bool input_is_console,
                           bool output_is_console);

// Last thing in main, after the run: on Windows, when console_window_is_own
// holds for this process, prints close_window_prompt and waits for a fresh
// Enter (input typed before the prompt is discarded; end of input or a read
// error ends the wait too). Otherwise, and on every other system, it does
// nothing, so the output stays byte for byte the run's own.
void hold_console_window();

#endif
