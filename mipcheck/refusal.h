// A request that the checker's heap (new_delete.cpp: the operators new and
// delete over malloc and free) refuses calls allocation_refused, which the
// program and the page's module each define: the program ends the run with
// a message and status 2, the module returns to the call that made it.
#ifndef MIPTOOLS_MIPCHECK_REFUSAL_H
#define MIPTOOLS_MIPCHECK_REFUSAL_H

#include <cstddef>
#include <new>
#include <vector>

#include "common/writer.h"

[[noreturn]] void allocation_refused();

namespace mipcheck {

// The text of the run under way, which the program's refusal tells before
// it ends the run; null in a run of JSON Lines and outside a run. The only
// output kept at namespace scope: a refusal comes from inside a container,
// with no way back to its run.
inline writer* refusal_text = nullptr;

// Names the run's text for refusals while it lives.
class refusal_scope {
public:
	explicit refusal_scope(writer* text) : outer_(refusal_text) { refusal_text = text; }
	~refusal_scope() { refusal_text = outer_; }
	refusal_scope(const refusal_scope&) = delete;
	refusal_scope& operator=(const refusal_scope&) = delete;

private:
	writer* outer_;
};

// n elements of T, for a container made at once with that many. A count
// beyond what a container can hold is handed to the heap as the bytes that
// it would take, and refused there as every request that no heap can grant
// is: not by the library's length_error, which nothing in the programs
// catches.
template <class T>
std::size_t holdable_count(std::size_t n)
{
	if (n > std::vector<T>().max_size())
		::operator delete(::operator new(n > PTRDIFF_MAX / sizeof(T) ? PTRDIFF_MAX : n * sizeof(T)));
	return n;
}

} // namespace mipcheck

#endif
