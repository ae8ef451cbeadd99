// Keeping open at the end a Windows console window that was made for the
// program alone.
#ifndef MIPTOOLS_COMMON_CONSOLE_WINDOW_H
#define MIPTOOLS_COMMON_CONSOLE_WINDOW_H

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
