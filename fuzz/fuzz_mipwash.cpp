// Fuzz target of the cleaner: one whole run of mipwash's processing, as after
// a yes, over the input as a file (named by the input's first byte). Whatever
// the input, the file keeps its size and a byte either keeps its value or
// becomes zero; anything else stops the fuzzer.
#include "input_file.h"

#include "mipwash/mipwash.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::string path = fuzz_input::write(data, size);
	if (path.empty())
		return 0;
	mipwash::flag_error = 0;
	mipwash::wash_file(path.c_str());

	const std::string after = fuzz_input::read(path);
	if (after.size() != size - 1)
		std::abort();
	for (std::size_t i = 0; i < after.size(); i++)
		if (after[i] != 0 && static_cast<unsigned char>(after[i]) != data[i + 1])
			std::abort();
	if (mipwash::flag_error != 0 && mipwash::flag_error != 2)
		std::abort();
	return 0;
}
