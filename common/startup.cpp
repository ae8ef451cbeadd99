// Set-up of the standard streams at the start of a run.
#include "common/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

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

bool setup_console()
{
	fill_standard_descriptors();
#ifdef SIGXFSZ
	// A write past a file-size limit then fails with EFBIG and takes the
	// ordinary error path, instead of killing the process mid-header.
	std::signal(SIGXFSZ, SIG_IGN);
#endif
	const bool terminal = is_terminal(stdout);
	if (terminal) {
		std::setvbuf(stdout, nullptr, _IONBF, 0);
	} else {
		// glibc ignores the size when it is given no buffer, and then
		// writes in blocks of the file's st_blksize (4 KiB), so the buffer
		// is ours.
		static char out_buffer[OUTPUT_BUFFER_SIZE];
		std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
	}
	return terminal;
}
