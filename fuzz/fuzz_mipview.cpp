// Fuzz target of the lister: one whole run of mipview's processing, in this
// process, over the input as a file in memory (named by the input's first
// byte, with the faults that it asks for).
#include "fuzz_input.h"

#include "common/text_face.h"
#include "mipview/mipview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const fuzz_input::input in = fuzz_input::read(data, size);
	if (!in.name)
		return 0;
	const memory_files files = in.files();
	fuzz_input::text_writer& out = fuzz_input::output(in.terminal);
	walk_text walk(out);
	mipview::listing_text text(out);
	mipview::lister handler(text);
	(void)process_file(in.name, mipview::flavour, handler, walk, files);
	return 0;
}
