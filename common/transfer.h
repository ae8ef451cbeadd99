// The loop that moves one whole record through positioned calls that may move
// less than asked or be interrupted. The descriptor back end runs it over
// pread and pwrite, the memory back end over its own calls, so the tests
// exercise the loop that the programs run.
#ifndef MIPTOOLS_COMMON_TRANSFER_H
#define MIPTOOLS_COMMON_TRANSFER_H

#include <climits>
#include <cstddef>
#include <cstdint>

// What one positioned call returned besides a count of bytes moved: nothing
// moved (end of file, or a failure), or interrupted before it moved anything.
constexpr std::int64_t TRANSFER_FAILED = -1;
constexpr std::int64_t TRANSFER_INTERRUPTED = -2;

// Moves n bytes at pos with as many calls of op as needed, retrying
// interrupted ones; op(p, chunk, at) returns the bytes it moved, 0,
// TRANSFER_FAILED or TRANSFER_INTERRUPTED. Each call asks for at most INT_MAX
// bytes, which every system moves in one call.
template <class Byte, class Op>
bool transfer_all(std::int64_t pos, Byte* p, std::size_t n, Op op)
{
	std::size_t done = 0;
	while (done < n) {
		std::size_t chunk = n - done;
		if (chunk > static_cast<std::size_t>(INT_MAX))
			chunk = static_cast<std::size_t>(INT_MAX);
		const std::int64_t r = op(p + done, chunk, pos + static_cast<std::int64_t>(done));
		if (r == TRANSFER_INTERRUPTED)
			continue;
		if (r <= 0)
			break;
		done += static_cast<std::size_t>(r);
	}
	return done == n;
}

#endif
