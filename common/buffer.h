// Heap buffers sized from file contents, for the package directory and a
// map's tables.
#ifndef MIPTOOLS_COMMON_BUFFER_H
#define MIPTOOLS_COMMON_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Largest byte count that may be requested for a buffer sized from file data.
constexpr std::int64_t MAX_BUFFER_BYTES = 0xFFFFFFFF;

// A buffer of count elements, not initialised; null when the byte count is
// zero, negative, above MAX_BUFFER_BYTES or above the largest object of the
// host (PTRDIFF_MAX bytes), or when memory is short.
template <class T>
std::unique_ptr<T[]> allocate_table(std::int64_t count)
{
	static_assert(sizeof(T) <= 64);
	if (count <= 0 || count > MAX_BUFFER_BYTES / static_cast<std::int64_t>(sizeof(T)))
		return nullptr;
	// Array new throws std::bad_array_new_length above PTRDIFF_MAX bytes, even
	// in its nothrow form; on a 32-bit host that covers tables of 2 GiB or more.
	if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(T))
		return nullptr;
	return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

#endif
