// The stdio back end of the positioned stream: Windows, and POSIX systems
// configured with MIPTOOLS_STDIO_STREAM. A stdio stream with 64-bit
// positions stands behind it, unbuffered, so every record still moves with
// one system call and a refused write is reported at the header it belongs to.
#include "common/stream.h"

#include <cerrno>

#include "common/file_open.h"

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#define mt_fseek(f, o) _fseeki64((f), (o), SEEK_SET)
#define mt_ftell(f) _ftelli64(f)
#else
#include <sys/stat.h>
#include <unistd.h>
#define mt_fseek(f, o) fseeko((f), static_cast<off_t>(o), SEEK_SET)
#define mt_ftell(f) static_cast<std::int64_t>(ftello(f))
#endif

namespace {

bool file_seek(stream& s, std::int64_t pos)
{
	if (mt_fseek(s.file, pos) != 0)
		return false;
	s.pos = mt_ftell(s.file);
	return s.pos == pos;
}

bool file_read(stream& s, void* buf, std::size_t n)
{
	const std::size_t got = std::fread(buf, 1, n, s.file);
	s.pos += static_cast<std::int64_t>(got);
	return got == n;
}

bool file_write(stream& s, const void* buf, std::size_t n)
{
	const std::size_t put = std::fwrite(buf, 1, n, s.file);
	s.pos += static_cast<std::int64_t>(put);
	return put == n;
}

bool file_close(stream& s)
{
	const bool ok = std::fclose(s.file) == 0;
	s.file = nullptr;
	return ok;
}

std::int64_t file_size(stream& s)
{
#if defined(_WIN32)
	struct _stati64 st;
	if (_fstati64(_fileno(s.file), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
		return -1;
#else
	struct stat st;
	if (::fstat(::fileno(s.file), &st) != 0 || !S_ISREG(st.st_mode))
		return -1;
#endif
	return static_cast<std::int64_t>(st.st_size);
}

constexpr stream_ops stdio_ops = {file_seek, file_read, file_write, file_close, file_size};

} // namespace

open_result stream_open(stream& s, const char* path, open_mode mode)
{
	const char* how = mode == open_mode::read_write ? "r+b" : "rb";
	errno = 0;
	std::FILE* f = nullptr;
#if defined(_WIN32)
	f = std::fopen(path, how);
	if (!f)
		return open_denied(errno) ? open_result::denied : open_result::not_found;
#else
	// Opened as the descriptor stream opens it, so that both behave alike
	// on special files.
	const int fd = open_existing(path, mode);
	if (fd < 0)
		return open_denied(errno) ? open_result::denied : open_result::not_found;
	f = ::fdopen(fd, how);
	if (!f) {
		::close(fd);
		return open_result::not_found;
	}
#endif
	std::setvbuf(f, nullptr, _IONBF, 0);
	s = stream{};
	s.ops = &stdio_ops;
	s.file = f;
	return open_result::ok;
}
