// What a refused request does in the checker's program: its tables and texts
// come from the standard containers, whose allocations go through malloc
// (new_delete.cpp).
// A request the system refuses (a hostile file can ask for more than a host
// has) ends the run with a message and status 2 instead of an abort, and the
// program needs no exception support of the C++ runtime. A container made at
// once with a count from the file asks for it through holdable_count, so no
// size reaches the library's length_error, which would end the run with an
// abort.
#include <cstdio>
#include <cstdlib>

#include "mipcheck/messages.h"
#include "mipcheck/refusal.h"

void allocation_refused()
{
	if (writer* out = mipcheck::refusal_text) {
		(void)out->flush();
		out->write("\nError: ");
		out->write(mipcheck::check_error_text(error_code::out_of_memory));
		out->write("\n");
		(void)out->flush();
	}
	std::_Exit(2);
}

// What the containers call, in GCC's C++ library, when a size is beyond what
// they can hold: that library's own hooks, which no run reaches (the heap
// and holdable_count refuse first). They are defined only because nothing
// else keeps the library's versions out: those throw, and bring the
// runtime's unwinder, which asks for GNU libc 2.35 or later
// (_dl_find_object), newer than the release's programs may need, and more
// than doubles the program's code. Defined weak, so that the library's own
// take their place where something else brings them in (as a build without
// optimisation does). ELF systems only.
#if defined(__ELF__) && defined(__GLIBCXX__)
// NOLINTBEGIN(cert-dcl58-cpp,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
namespace std {
__attribute__((weak)) void __throw_bad_alloc()
{
	allocation_refused();
}
__attribute__((weak)) void __throw_length_error(const char*)
{
	allocation_refused();
}
__attribute__((weak)) void __throw_bad_array_new_length()
{
	allocation_refused();
}
// A string made from a null pointer, which no text of the program is: the
// run ends as a refused allocation ends it, not with an abort.
__attribute__((weak)) void __throw_logic_error(const char*)
{
	allocation_refused();
}
} // namespace std
// NOLINTEND(cert-dcl58-cpp,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif
