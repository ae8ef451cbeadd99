// The module's operator new and delete over malloc and free, with the jump
// back of a refused allocation (see memory.h). The programs' own heap,
// mipcheck/memory.cpp, ends the process instead, which in the worker would
// end the module.
#include "web/memory.h"

#include <csetjmp>
#include <cstdlib>
#include <new>

namespace {

std::jmp_buf* guard = nullptr;

[[noreturn]] void refused()
{
	if (guard)
		std::longjmp(*guard, 1);
	std::abort();
}

void* allocate(std::size_t n)
{
	void* p = std::malloc(n != 0 ? n : 1);
	if (!p)
		refused();
	return p;
}

} // namespace

namespace web {

bool run_guarded(void (*work)(void*), void* arg)
{
	std::jmp_buf here;
	std::jmp_buf* const outer = guard;
	if (setjmp(here) != 0) {
		guard = outer;
		return false;
	}
	guard = &here;
	work(arg);
	guard = outer;
	return true;
}

} // namespace web

void* operator new(std::size_t n)
{
	return allocate(n);
}

void* operator new[](std::size_t n)
{
	return allocate(n);
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
	return std::malloc(n != 0 ? n : 1);
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
	return std::malloc(n != 0 ? n : 1);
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

void operator delete(void* p, const std::nothrow_t&) noexcept
{
	std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
	std::free(p);
}
