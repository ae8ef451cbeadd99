// Opening a file by name for the stream back ends.
#include "common/file_open.h"

#include <cerrno>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

bool open_denied(int err)
{
	switch (err) {
	case EACCES:
#ifdef EPERM
	case EPERM:
#endif
#ifdef EISDIR
	case EISDIR:
#endif
#ifdef EROFS
	case EROFS:
#endif
#ifdef ETXTBSY
	case ETXTBSY:
#endif
	// A lease or mandatory lock held by another process (file servers
	// take them) refuses a non-blocking open.
#ifdef EAGAIN
	case EAGAIN:
#endif
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
	case EWOULDBLOCK:
#endif
		return true;
	default:
		return false;
	}
}

#if !defined(_WIN32)
// O_NONBLOCK keeps a named pipe from stalling the open. A regular file ignores
// it, and there it is cleared again at once; on any other kind of file it
// stays, so that a read with nothing to read fails instead of waiting (a pipe
// that the cleaner itself holds open for writing would never end).
int open_existing(const char* path, open_mode mode)
{
	int flags = (mode == open_mode::read_write ? O_RDWR : O_RDONLY) | O_NONBLOCK;
#ifdef O_CLOEXEC
	flags |= O_CLOEXEC;
#endif
#ifdef O_NOCTTY
	flags |= O_NOCTTY;
#endif
	int fd;
	do
		fd = ::open(path, flags);
	while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return -1;
	struct stat st;
	if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		return fd;
	int fl = ::fcntl(fd, F_GETFL);
	if (fl >= 0)
		::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
	return fd;
}
#endif
