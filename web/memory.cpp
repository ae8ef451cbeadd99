// What a refused allocation does in the module: an exception back to the
// call that made the run (see memory.h); the operators themselves are the
// checker's (mipcheck/new_delete.cpp). The program's own refusal,
// mipcheck/refusal.cpp, ends the process instead, which in the worker would
// end the module.
#include "web/memory.h"

#include "mipcheck/refusal.h"

namespace {

// Thrown by a refused request, caught by run_guarded alone.
struct refused {};

} // namespace

void allocation_refused()
{
	throw refused{};
}

namespace web {

bool run_guarded(void (*work)(void*), void* arg)
{
	try {
		work(arg);
	} catch (const refused&) {
		return false;
	}
	return true;
}

} // namespace web
