// What a refused allocation does in the module. The operators new and
// delete are the checker's (mipcheck/new_delete.cpp), which call this when the
// heap (the wasm memory, up to its maximum) says no. The module is built
// without exceptions, and no C++ frame may be left without its destructors,
// so the module ends here: it tells the worker, which answers the call that
// was running with the answer that the call gave it beforehand (see
// entry.cpp) and is then started again by the page. Tables sized from a
// file are not affected: they come from malloc, which says no by a null
// pointer, and the tools report those themselves.
#include <emscripten.h>

#include <cstdlib>

#include "mipcheck/refusal.h"

EM_JS(void, miptools_js_refused, (), { Module['miptoolsRefused'] = true; });

void allocation_refused()
{
	miptools_js_refused();
	std::abort();
}
