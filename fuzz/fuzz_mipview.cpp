// Fuzz target of the lister: one whole run of mipview's processing over the
// input as a file (named by the input's first byte).
#include "input_file.h"

#include "mipview/mipview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::string path = fuzz_input::write(data, size);
	if (path.empty())
		return 0;
	process_file(path.c_str(), mipview::flavour);
	return 0;
}
