// The stdio back end of the positioned stream: Windows, and POSIX systems
// configured with MIPTOOLS_STDIO_STREAM. A stdio stream with 64-bit
// positions stands behind it, unbuffered, so every record still moves with
// one system call and a refused write is reported at the header it belongs to.
// Each transfer seeks to its position first and verifies where the stream
// then stands.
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

bool seek_to(std::FILE* f, std::int64_t pos)
{
	return mt_fseek(f, pos) == 0 && mt_ftell(f) == pos;
}

bool file_read_at(stream& s, std::int64_t pos, void* buf, std::size_t n)
{
	std::FILE* f = s.handle.file;
	return seek_to(f, pos) && std::fread(buf, 1, n, f) == n;
}

bool file_write_at(stream& s, std::int64_t pos, const void* buf, std::size_t n)
{
	std::FILE* f = s.handle.file;
	return seek_to(f, pos) && std::fwrite(buf, 1, n, f) == n;
}

bool file_close(stream& s)
{
	const bool ok = std::fclose(s.handle.file) == 0;
	s.handle.file = nullptr;
	return ok;
}

std::int64_t file_size(stream& s)
{
#if defined(_WIN32)
	struct _stati64 st;
	if (_fstati64(_fileno(s.handle.file), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
		return -1;
#else
	struct stat st;
	if (::fstat(::fileno(s.handle.file), &st) != 0 || !S_ISREG(st.st_mode))
		return -1;
#endif
	return static_cast<std::int64_t>(st.st_size);
}

constexpr stream_ops stdio_ops = {file_read_at, file_write_at, file_close, file_size};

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
	s.handle.file = f;
	return open_result::ok;
}
