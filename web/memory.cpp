// What a refused allocation does in the module: the jump back to the call
// that made the run (see memory.h); the operators themselves are the
// checker's (mipcheck/new_delete.cpp). The program's own refusal,
// mipcheck/refusal.cpp, ends the process instead, which in the worker would
// end the module.
#include "web/memory.h"

#include <csetjmp>
#include <cstdlib>

#include "mipcheck/refusal.h"

namespace {

std::jmp_buf* guard = nullptr;

} // namespace

void allocation_refused()
{
	if (guard)
		std::longjmp(*guard, 1);
	std::abort();
}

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
