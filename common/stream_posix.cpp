// The descriptor back end of the positioned stream (POSIX systems): each
// record moves with one pread or pwrite at the position that the call names,
// so no seek is ever made.
#include "common/stream.h"

#include <cerrno>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include "common/file_open.h"
#include "common/transfer.h"

namespace {

bool in_range(std::int64_t pos)
{
	return pos <= static_cast<std::int64_t>(std::numeric_limits<off_t>::max());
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

bool fd_read_at(stream& s, std::int64_t pos, void* buf, std::size_t n)
{
	const int fd = s.handle.fd;
	return in_range(pos) &&
	       transfer_all(pos, static_cast<unsigned char*>(buf), n,
	                    [fd](unsigned char* p, std::size_t k, std::int64_t at) {
		return positioned([&] { return ::pread(fd, p, k, static_cast<off_t>(at)); });
	});
}

bool fd_write_at(stream& s, std::int64_t pos, const void* buf, std::size_t n)
{
	const int fd = s.handle.fd;
	return in_range(pos) &&
	       transfer_all(pos, static_cast<const unsigned char*>(buf), n,
	                    [fd](const unsigned char* p, std::size_t k, std::int64_t at) {
		return positioned([&] { return ::pwrite(fd, p, k, static_cast<off_t>(at)); });
	});
}

bool fd_close(stream& s)
{
	// A close interrupted by a signal has still released the descriptor on
	// the systems we build for, so it is not retried.
	const bool ok = ::close(s.handle.fd) == 0;
	s.handle.fd = -1;
	return ok;
}

std::int64_t fd_size(stream& s)
{
	struct stat st;
	if (::fstat(s.handle.fd, &st) != 0 || !S_ISREG(st.st_mode))
		return -1;
	return static_cast<std::int64_t>(st.st_size);
}

constexpr stream_ops descriptor_ops = {fd_read_at, fd_write_at, fd_close, fd_size};

} // namespace

open_result stream_open(stream& s, const char* path, open_mode mode)
{
	const int fd = open_existing(path, mode);
	if (fd < 0)
		return open_denied(errno) ? open_result::denied : open_result::not_found;
	s = stream{};
	s.ops = &descriptor_ops;
	s.handle.fd = fd;
	return open_result::ok;
}
