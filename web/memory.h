// The module's heap: allocations of the standard containers go through
// malloc, and one that the heap refuses (the wasm memory grows up to its
// maximum and no further) returns to the exported function that made the
// run, instead of aborting the module: the refusal is thrown as an
// exception of WebAssembly's own, so every object of the run is released on
// the way back.
#ifndef MIPTOOLS_WEB_MEMORY_H
#define MIPTOOLS_WEB_MEMORY_H

namespace web {

// Runs work(arg). False when an allocation was refused during it: the run
// was cut off where it stood, and what it had allocated was released.
bool run_guarded(void (*work)(void*), void* arg);

} // namespace web

#endif
