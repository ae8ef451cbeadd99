// The positioned file stream behind every record transfer, and the console
// set-up of standard output.
//
// On POSIX systems the stream keeps its position itself and moves each record
// with one pread or pwrite, so a verified seek costs no system call. Elsewhere
// (Windows) a stdio stream with 64-bit positions stands behind it.
#include "dispatch.h"

#include <cerrno>
#include <climits>
#include <limits>

#if defined(MIPTOOLS_STDIO_STREAM)
#if defined(_WIN32)
#include <io.h>
#define mt_isatty(fd) _isatty(fd)
#define mt_fileno(f) _fileno(f)
#define mt_fseek(f, o) _fseeki64((f), (o), SEEK_SET)
#define mt_ftell(f) _ftelli64(f)
#else
#include <unistd.h>
#define mt_isatty(fd) isatty(fd)
#define mt_fileno(f) fileno(f)
#define mt_fseek(f, o) fseeko((f), static_cast<off_t>(o), SEEK_SET)
#define mt_ftell(f) static_cast<std::int64_t>(ftello(f))
#endif
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define mt_isatty(fd) isatty(fd)
#define mt_fileno(f) fileno(f)
#endif

namespace {

// Causes that mean the file exists but may not be opened this way: refused
// access, a directory, a read-only medium, or another process holding it.
bool is_denied(int err)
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
		return true;
	default:
		return false;
	}
}

} // namespace

#if defined(MIPTOOLS_STDIO_STREAM)

open_result stream_open(stream& s, const char* path, open_mode mode)
{
	errno = 0;
	s.file = std::fopen(path, mode == open_mode::read_write ? "r+b" : "rb");
	if (!s.file)
		return is_denied(errno) ? open_result::denied : open_result::not_found;
	// Unbuffered, every record moves with one system call, and a refused
	// write is reported at the header it belongs to.
	std::setvbuf(s.file, nullptr, _IONBF, 0);
	s.pos = 0;
	s.written = false;
	return open_result::ok;
}

bool stream_seek(stream& s, std::int64_t pos)
{
	if (pos < 0 || mt_fseek(s.file, pos) != 0)
		return false;
	s.pos = mt_ftell(s.file);
	return s.pos == pos;
}

bool stream_read(stream& s, void* buf, std::size_t n)
{
	if (n == 0)
		return false;
	std::size_t got = std::fread(buf, 1, n, s.file);
	s.pos += static_cast<std::int64_t>(got);
	return got == n;
}

bool stream_write(stream& s, const void* buf, std::size_t n)
{
	if (n == 0)
		return false;
	s.written = true;
	std::size_t put = std::fwrite(buf, 1, n, s.file);
	s.pos += static_cast<std::int64_t>(put);
	return put == n;
}

bool stream_close(stream& s)
{
	bool ok = std::fclose(s.file) == 0;
	s.file = nullptr;
	return ok || !s.written;
}

#else

open_result stream_open(stream& s, const char* path, open_mode mode)
{
	// O_NONBLOCK keeps a named pipe from stalling the open; it is cleared
	// again at once, since regular files ignore it anyway.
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
		return is_denied(errno) ? open_result::denied : open_result::not_found;
	int fl = ::fcntl(fd, F_GETFL);
	if (fl >= 0)
		::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
	s.fd = fd;
	s.pos = 0;
	s.written = false;
	return open_result::ok;
}

bool stream_seek(stream& s, std::int64_t pos)
{
	// The position is the stream's own, so once it is in range it is where
	// the next transfer happens.
	if (pos < 0 || pos > static_cast<std::int64_t>(std::numeric_limits<off_t>::max()))
		return false;
	s.pos = pos;
	return true;
}

// Moves n bytes at the stream's position with as many calls of op (pread or
// pwrite) as the system needs, retrying interrupted ones.
template <class Byte, class Op>
bool transfer(stream& s, Byte* p, std::size_t n, Op op)
{
	if (n == 0)
		return false;
	std::size_t done = 0;
	while (done < n) {
		std::size_t chunk = n - done;
		if (chunk > static_cast<std::size_t>(INT_MAX))
			chunk = static_cast<std::size_t>(INT_MAX);
		ssize_t r = op(s.fd, p + done, chunk, static_cast<off_t>(s.pos));
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			break;
		done += static_cast<std::size_t>(r);
		s.pos += r;
	}
	return done == n;
}

bool stream_read(stream& s, void* buf, std::size_t n)
{
	return transfer(s, static_cast<unsigned char*>(buf), n, ::pread);
}

bool stream_write(stream& s, const void* buf, std::size_t n)
{
	if (n == 0)
		return false;
	s.written = true;
	return transfer(s, static_cast<const unsigned char*>(buf), n, ::pwrite);
}

bool stream_close(stream& s)
{
	// A close interrupted by a signal has still released the descriptor on
	// the systems we build for, so it is not retried.
	bool ok = ::close(s.fd) == 0;
	s.fd = -1;
	return ok || !s.written;
}

#endif

void setup_stdout()
{
	if (mt_isatty(mt_fileno(stdout))) {
		std::setvbuf(stdout, nullptr, _IONBF, 0);
	} else {
		// glibc ignores the size when it is given no buffer, and then
		// writes in blocks of the file's st_blksize (4 KiB), so the buffer
		// is ours.
		static char out_buffer[1 << 16];
		std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
	}
}
