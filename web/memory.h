// The module's heap: allocations of the standard containers go through
// malloc, and one that the heap refuses (the wasm memory grows up to its
// maximum and no further) returns to the exported function that made the
// run, instead of aborting the module. The module is built without
// exceptions, as the programs are, so the way back is a longjmp.
#ifndef MIPTOOLS_WEB_MEMORY_H
#define MIPTOOLS_WEB_MEMORY_H

namespace web {

// Runs work(arg). False when an allocation was refused during it: the run
// was cut off where it stood, and what it had allocated stays allocated
// (no destructor ran), so the page should start a new worker.
bool run_guarded(void (*work)(void*), void* arg);

} // namespace web

#endif
