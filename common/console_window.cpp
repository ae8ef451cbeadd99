// The wait that keeps a Windows console window of the program's own open.
#include "common/console_window.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

namespace {

// The handle behind descriptor fd when it is a console (input or screen
// buffer), else nullptr. _isatty would also take the null device.
HANDLE console_handle(int fd)
{
	const std::intptr_t h = _get_osfhandle(fd);
	if (h == -1)
		return nullptr;
	DWORD mode = 0;
	return GetConsoleMode(reinterpret_cast<HANDLE>(h), &mode) ? reinterpret_cast<HANDLE>(h)
	                                                          : nullptr;
}

} // namespace
#endif

bool console_window_is_own(unsigned long processes, bool input_is_console,
                           bool output_is_console)
{
	return processes == 1 && input_is_console && output_is_console;
}

void hold_console_window()
{
#if defined(_WIN32)
	DWORD first = 0;
	const DWORD processes = GetConsoleProcessList(&first, 1);
	const HANDLE in = console_handle(0);
	if (!console_window_is_own(processes, in != nullptr, console_handle(1) != nullptr))
		return;
	std::fputs(close_window_prompt, stdout);
	std::fflush(stdout);
	// The answer's line end, and keys pressed while the program worked, must
	// not close the window before its last lines have been read. What the C
	// runtime holds of the answer's line stays in its buffer, unread here.
	FlushConsoleInputBuffer(in);
	char typed[64];
	DWORD got = 0;
	while (ReadConsoleA(in, typed, sizeof typed, &got, nullptr) && got > 0) {
		if (std::memchr(typed, '\r', got) || std::memchr(typed, '\n', got))
			break;
	}
#endif
}
