// The descriptor back end of the positioned stream (POSIX systems). The
// stream keeps its position itself and moves each record with one pread or
// pwrite, so a verified seek costs no system call.
#include "common/stream.h"

#include <cerrno>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include "common/file_open.h"
#include "common/transfer.h"

namespace {

bool fd_seek(stream& s, std::int64_t pos)
{
	// The position is the stream's own, so once it is in range it is where
	// the next transfer happens.
	if (pos > static_cast<std::int64_t>(std::numeric_limits<off_t>::max()))
		return false;
	s.pos = pos;
	return true;
}

// One pread or pwrite, with an interrupted call told apart from a failure.
template <class Call>
std::int64_t positioned(Call call)
{
	const ssize_t r = call();
	if (r < 0)
		return errno == EINTR ? TRANSFER_INTERRUPTED : TRANSFER_FAILED;
	return static_cast<std::int64_t>(r);
}

bool fd_read(stream& s, void* buf, std::size_t n)
{
	return transfer_all(s, static_cast<unsigned char*>(buf), n,
	                    [&s](unsigned char* p, std::size_t k, std::int64_t at) {
		return positioned([&] { return ::pread(s.fd, p, k, static_cast<off_t>(at)); });
	});
}

bool fd_write(stream& s, const void* buf, std::size_t n)
{
	return transfer_all(s, static_cast<const unsigned char*>(buf), n,
	                    [&s](const unsigned char* p, std::size_t k, std::int64_t at) {
		return positioned([&] { return ::pwrite(s.fd, p, k, static_cast<off_t>(at)); });
	});
}

bool fd_close(stream& s)
{
	// A close interrupted by a signal has still released the descriptor on
	// the systems we build for, so it is not retried.
	const bool ok = ::close(s.fd) == 0;
	s.fd = -1;
	return ok;
}

std::int64_t fd_size(stream& s)
{
	struct stat st;
	if (::fstat(s.fd, &st) != 0 || !S_ISREG(st.st_mode))
		return -1;
	return static_cast<std::int64_t>(st.st_size);
}

constexpr stream_ops descriptor_ops = {fd_seek, fd_read, fd_write, fd_close, fd_size};

} // namespace

open_result stream_open(stream& s, const char* path, open_mode mode)
{
	const int fd = open_existing(path, mode);
	if (fd < 0)
		return open_denied(errno) ? open_result::denied : open_result::not_found;
	s = stream{};
	s.ops = &descriptor_ops;
	s.fd = fd;
	return open_result::ok;
}
