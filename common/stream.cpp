// The positioned file stream behind every record transfer, and the process
// set-up of the standard streams.
//
// On POSIX systems the stream keeps its position itself and moves each record
// with one pread or pwrite, so a verified seek costs no system call. Elsewhere
// (Windows) a stdio stream with 64-bit positions stands behind it.
#include "dispatch.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <limits>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define mt_isatty(fd) _isatty(fd)
#define mt_fileno(f) _fileno(f)
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define mt_isatty(fd) isatty(fd)
#define mt_fileno(f) fileno(f)
#endif

#if defined(MIPTOOLS_STDIO_STREAM)
#if defined(_WIN32)
#define mt_fseek(f, o) _fseeki64((f), (o), SEEK_SET)
#define mt_ftell(f) _ftelli64(f)
#else
#define mt_fseek(f, o) fseeko((f), static_cast<off_t>(o), SEEK_SET)
#define mt_ftell(f) static_cast<std::int64_t>(ftello(f))
#endif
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
// Opens an existing file without creating or truncating it. O_NONBLOCK keeps
// a named pipe from stalling the open. A regular file ignores it, and there
// it is cleared again at once; on any other kind of file it stays, so that a
// read with nothing to read fails instead of waiting (a pipe that the
// cleaner itself holds open for writing would never end). Returns the
// descriptor, or -1 with errno.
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

} // namespace

#if defined(MIPTOOLS_STDIO_STREAM)

open_result stream_open(stream& s, const char* path, open_mode mode)
{
	const char* how = mode == open_mode::read_write ? "r+b" : "rb";
	errno = 0;
#if defined(_WIN32)
	s.file = std::fopen(path, how);
	if (!s.file)
		return is_denied(errno) ? open_result::denied : open_result::not_found;
#else
	// Opened as the descriptor stream opens it, so that both behave alike
	// on special files.
	const int fd = open_existing(path, mode);
	if (fd < 0)
		return is_denied(errno) ? open_result::denied : open_result::not_found;
	s.file = ::fdopen(fd, how);
	if (!s.file) {
		::close(fd);
		return open_result::not_found;
	}
#endif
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
	const int fd = open_existing(path, mode);
	if (fd < 0)
		return is_denied(errno) ? open_result::denied : open_result::not_found;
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

namespace {

bool terminal_output = false;

#if defined(_WIN32)
// The C runtime keeps descriptors 0-2 open from the start even when the
// process has no standard handle behind one (a negative handle then); such a
// descriptor takes the null device as well, so that it fails the same way.
bool descriptor_closed(int fd)
{
	return _get_osfhandle(fd) < 0;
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
#else
bool descriptor_closed(int fd)
{
	return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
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
#endif

// Gives every closed standard descriptor a read-only stand-in. Without one,
// the next open would take it, and output meant for the console would land
// in the user's file.
void fill_standard_descriptors()
{
	for (int fd = 0; fd <= 2; fd++) {
		if (!descriptor_closed(fd))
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
	terminal_output = mt_isatty(mt_fileno(stdout)) != 0;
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
