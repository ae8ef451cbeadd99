// The descriptor back end of the positioned file stream (POSIX systems). The
// stream keeps its position itself and moves each record with one pread or
// pwrite, so a verified seek costs no system call.
#include "common/stream.h"

#include <cerrno>
#include <climits>
#include <limits>

#include <unistd.h>

#include "common/file_open.h"

open_result stream_open(stream& s, const char* path, open_mode mode)
{
	const int fd = open_existing(path, mode);
	if (fd < 0)
		return open_denied(errno) ? open_result::denied : open_result::not_found;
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

namespace {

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

} // namespace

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
