// Fuzz target of the checker: mipcheck over the input held in memory (named
// by the input's first byte, as for the other targets), then mipwash's
// processing as after a yes, then mipcheck again. Every value that the
// first run gives for after cleaning must be what the second prints for
// that map; a file checked whole (status 0 or 1) must be clean afterwards,
// and left as it was when nothing was to change. Anything else stops the
// fuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/console.h"
#include "common/stream_memory.h"
#include "mipcheck/mipcheck.h"
#include "mipwash/mipwash.h"

namespace {

#if defined(_WIN32)
constexpr const char* null_device = "NUL";
#else
constexpr const char* null_device = "/dev/null";
#endif

void require(bool condition)
{
	if (!condition)
		std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size == 0)
		return 0;
	static const bool quiet = [] {
		std::FILE* null = std::fopen(null_device, "w");
		require(null != nullptr);
		set_output(null, false);
		return true;
	}();
	(void)quiet;

	static const char* const names[] = {"input.bsp", "input.pak", "input.dat"};
	const char* name = names[data[0] % 3];
	const std::vector<unsigned char> input(data + 1, data + size);
	memory_files files;
	memory_file& file = files.add(name, input);
	const char* const argv[] = {"mipcheck", name, nullptr};

	std::vector<mipcheck::map_outcome> first, second;
	const int status = mipcheck::run(2, argv, files, &first);
	require(file.bytes == input);
	require(status >= 0 && status <= 2);
	mipwash::flag_error = 0;
	mipwash::wash_file(name, files);
	const int again = mipcheck::run(2, argv, files, &second);

	for (std::size_t i = 0; i < first.size(); i++) {
		const mipcheck::map_outcome& o = first[i];
		const bool clean = o.last == mipcheck::verdict::clean && o.checksummed;
		if (!o.predicted && !clean)
			continue;
		require(i < second.size() && second[i].checksummed);
		require(second[i].before == (o.predicted ? o.after : o.before));
	}
	if (status == 0 || status == 1)
		require(mipwash::flag_error == 0 && again == 0);
	if (status == 0)
		require(file.bytes == input);
	if (status == 1)
		require(file.bytes != input);
	return 0;
}
