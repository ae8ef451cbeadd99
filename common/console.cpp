// Set-up of the standard streams, names shown on a terminal, and the wait
// that keeps a Windows console window of the program's own open.
#include "common/console.h"

#include <cstdarg>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

bool terminal_output = false;
std::FILE* out_stream = nullptr; // standard output until set_output

#if defined(_WIN32)
// The C runtime keeps descriptors 0-2 open from the start even when the
// process has no standard handle behind one (a negative handle then); such a
// descriptor takes the null device as well, so that it fails the same way.
// Which of descriptors 0 to 2 are closed, as a bit each.
unsigned closed_descriptors()
{
	unsigned closed = 0;
	for (int fd = 0; fd <= 2; fd++)
		if (_get_osfhandle(fd) < 0)
			closed |= 1u << fd;
	return closed;
}

int open_null()
{
	return _open("NUL", _O_RDONLY | _O_BINARY);
}

// Returns to, or -1; _dup2 itself returns 0 on success.
int move_descriptor(int from, int to)
{
	const int r = _dup2(from, to);
	_close(from);
	return r == 0 ? to : -1;
}

bool is_terminal(std::FILE* f)
{
	return _isatty(_fileno(f)) != 0;
}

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
#else
// Which of descriptors 0 to 2 are closed, as a bit each, found with one
// system call at each start: poll marks a descriptor that is not open
// POLLNVAL. Should poll fail, each is asked on its own.
unsigned closed_descriptors()
{
	struct pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
	unsigned closed = 0;
	if (::poll(fds, 3, 0) >= 0) {
		for (int fd = 0; fd <= 2; fd++)
			if (fds[fd].revents & POLLNVAL)
				closed |= 1u << fd;
		return closed;
	}
	for (int fd = 0; fd <= 2; fd++)
		if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
			closed |= 1u << fd;
	return closed;
}

int open_null()
{
	int fd = ::open("/dev/null", O_RDONLY);
	if (fd < 0)
		fd = ::open("/", O_RDONLY); // no null device: any read-only file will do
	return fd;
}

int move_descriptor(int from, int to)
{
	const int r = ::dup2(from, to);
	::close(from);
	return r;
}

bool is_terminal(std::FILE* f)
{
	return ::isatty(::fileno(f)) != 0;
}
#endif

// Gives every closed standard descriptor a read-only stand-in. Without one,
// the next open would take it, and output meant for the console would land
// in the user's file.
void fill_standard_descriptors()
{
	const unsigned closed = closed_descriptors();
	for (int fd = 0; fd <= 2; fd++) {
		if ((closed & (1u << fd)) == 0)
			continue;
		int got = open_null();
		if (got >= 0 && got != fd)
			got = move_descriptor(got, fd);
		if (got != fd)
			std::_Exit(2); // the file could take this descriptor: touch nothing
	}
}

} // namespace

void setup_console()
{
	fill_standard_descriptors();
#ifdef SIGXFSZ
	// A write past a file-size limit then fails with EFBIG and takes the
	// ordinary error path, instead of killing the process mid-header.
	std::signal(SIGXFSZ, SIG_IGN);
#endif
	terminal_output = is_terminal(stdout);
	if (terminal_output) {
		std::setvbuf(stdout, nullptr, _IONBF, 0);
	} else {
		// glibc ignores the size when it is given no buffer, and then
		// writes in blocks of the file's st_blksize (4 KiB), so the buffer
		// is ours.
		static char out_buffer[1 << 16];
		std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
	}
}

bool output_is_terminal()
{
	return terminal_output;
}

std::FILE* output()
{
	return out_stream ? out_stream : stdout;
}

void set_output(std::FILE* out, bool terminal)
{
	out_stream = out;
	terminal_output = terminal;
}

// A printf format on purpose: the texts are those of printf formats, and the
// compiler checks each call against its format (the attribute in console.h).
void out_printf(const char* format, ...) // NOLINT(cert-dcl50-cpp)
{
	std::va_list args;
	va_start(args, format);
	std::vfprintf(output(), format, args);
	va_end(args);
}

void out_write(const void* bytes, std::size_t n)
{
	std::fwrite(bytes, 1, n, output());
}

bool output_flushed()
{
	std::FILE* out = output();
	return std::fflush(out) == 0 && !std::ferror(out);
}

void copy_shown_name(char* dst, const char* src, std::size_t n, bool terminal)
{
	if (!terminal) {
		std::memcpy(dst, src, n);
		return;
	}
	for (std::size_t i = 0; i < n; i++) {
		const unsigned char c = static_cast<unsigned char>(src[i]);
		dst[i] = (c < 0x20 || c == 0x7F) ? '?' : src[i];
	}
}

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
