// Linked into every fuzz target: a request for a buffer sized from file data
// (the tools ask with a non-throwing new[]) above 1 MiB is refused, as on a
// machine short of memory. No input of the fuzzer fills a buffer that large
// (a 4 KiB file needs at most 40 KiB), so the tools take the same paths as
// with a real refusal, and the fuzzer keeps its pace: AddressSanitizer's
// bookkeeping of one large buffer takes as long as a hundred whole runs.
#include <cstddef>
#include <new>

namespace {

constexpr std::size_t largest_buffer = std::size_t{1} << 20;

} // namespace

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
	if (n > largest_buffer)
		return nullptr;
	try {
		return ::operator new[](n);
	} catch (const std::bad_alloc&) {
		return nullptr;
	}
}
