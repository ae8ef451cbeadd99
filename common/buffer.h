// Heap buffers sized from file contents, for the package directory and a
// map's tables. They come from malloc, not array new: a refused request is
// a null pointer on every host, and the programs need no C++ runtime for it.
#ifndef MIPTOOLS_COMMON_BUFFER_H
#define MIPTOOLS_COMMON_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

// Largest byte count that may be requested for a buffer sized from file data.
constexpr std::int64_t MAX_BUFFER_BYTES = 0xFFFFFFFF;

struct table_free {
	void operator()(void* p) const { std::free(p); }
};

// A table of trivially copied records, released with free.
template <class T>
using table = std::unique_ptr<T[], table_free>;

// A table of count elements, not initialised (each is assigned before use); null when the byte count is
// zero, negative, above MAX_BUFFER_BYTES or above the largest object of the
// host (PTRDIFF_MAX bytes, 2 GiB on a 32-bit host), or when memory is short.
template <class T>
table<T> allocate_table(std::int64_t count)
{
	static_assert(sizeof(T) <= 64);
	// Records that malloc's bytes may hold without construction: each
	// element is read only after it has been assigned.
	static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
	if (count <= 0 || count > MAX_BUFFER_BYTES / static_cast<std::int64_t>(sizeof(T)))
		return nullptr;
	if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(T))
		return nullptr;
	return table<T>(static_cast<T*>(std::malloc(static_cast<std::size_t>(count) * sizeof(T))));
}

#endif
