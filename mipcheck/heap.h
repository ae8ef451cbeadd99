// The operators new and delete of the checker's code over malloc and free,
// for the program and for the page's module alike. A request that the heap
// refuses calls allocation_refused, which each of them defines: the program
// ends the run with a message, the module returns to the call that made it.
#ifndef MIPTOOLS_MIPCHECK_HEAP_H
#define MIPTOOLS_MIPCHECK_HEAP_H

[[noreturn]] void allocation_refused();

#endif
