// The operators new and delete over malloc and free.
#include "mipcheck/refusal.h"

#include <cstdlib>
#include <new>

namespace {

void* allocate(std::size_t n)
{
	void* p = std::malloc(n != 0 ? n : 1);
	if (!p)
		allocation_refused();
	return p;
}

} // namespace

void* operator new(std::size_t n)
{
	return allocate(n);
}

void* operator new[](std::size_t n)
{
	return allocate(n);
}

// What the library's algorithms ask for a scratch buffer with, doing
// without one when it is refused; the library's own version would bring its
// exception support into the program.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
	return std::malloc(n != 0 ? n : 1);
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
	return std::malloc(n != 0 ? n : 1);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
	std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
	std::free(p);
}

void operator delete(void* p) noexcept
{
	std::free(p);
}

void operator delete[](void* p) noexcept
{
	std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
	std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
	std::free(p);
}
