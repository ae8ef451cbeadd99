// Linked into every libFuzzer target, whose link sends the calls of malloc
// here: a request above 1 MiB (the tools ask malloc for every buffer sized
// from file data) is refused, as on a machine short of memory. No input of
// the fuzzer fills a buffer that large (a 4 KiB file needs at most 40 KiB),
// so the tools take the same paths as with a real refusal, and the fuzzer
// keeps its pace: AddressSanitizer's bookkeeping of one large buffer takes as
// long as a hundred whole runs.
#include <cstddef>

namespace {

constexpr std::size_t largest_buffer = std::size_t{1} << 20;

} // namespace

extern "C" void* __real_malloc(std::size_t n);

extern "C" void* __wrap_malloc(std::size_t n)
{
	return n > largest_buffer ? nullptr : __real_malloc(n);
}
