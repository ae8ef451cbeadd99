// The stdio back end of the positioned file stream: Windows, and POSIX
// systems configured with MIPTOOLS_STDIO_STREAM. A stdio stream with 64-bit
// positions stands behind it, unbuffered, so every record still moves with
// one system call and a refused write is reported at the header it belongs to.
#include "common/stream.h"

#include <cerrno>

#include "common/file_open.h"

#if defined(_WIN32)
#define mt_fseek(f, o) _fseeki64((f), (o), SEEK_SET)
#define mt_ftell(f) _ftelli64(f)
#else
#include <unistd.h>
#define mt_fseek(f, o) fseeko((f), static_cast<off_t>(o), SEEK_SET)
#define mt_ftell(f) static_cast<std::int64_t>(ftello(f))
#endif

open_result stream_open(stream& s, const char* path, open_mode mode)
{
	const char* how = mode == open_mode::read_write ? "r+b" : "rb";
	errno = 0;
#if defined(_WIN32)
	s.file = std::fopen(path, how);
	if (!s.file)
		return open_denied(errno) ? open_result::denied : open_result::not_found;
#else
	// Opened as the descriptor stream opens it, so that both behave alike
	// on special files.
	const int fd = open_existing(path, mode);
	if (fd < 0)
		return open_denied(errno) ? open_result::denied : open_result::not_found;
	s.file = ::fdopen(fd, how);
	if (!s.file) {
		::close(fd);
		return open_result::not_found;
	}
#endif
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
