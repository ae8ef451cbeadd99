// Fuzz target of the cleaner: one whole run of mipwash's processing, as after
// a yes, in this process, over the input as a file in memory (named by the
// input's first byte, with the faults that it asks for). Whatever the input,
// the run ends with status 0 or 2, the file keeps its size and a byte either
// keeps its value or becomes zero. A run under faults that reports no error
// has left the file exactly as a run without them does, and unchanged if its
// close failed. Anything else stops the fuzzer.
#include "fuzz_input.h"

#include "common/text_face.h"
#include "mipwash/mipwash.h"

namespace {

// The bytes after a run: as many as before, each as before or zero.
FUZZ_CHECK void check_padded(const std::vector<unsigned char>& before,
                             const std::vector<unsigned char>& after)
{
	if (after.size() != before.size())
		std::abort();
	for (std::size_t i = 0; i < after.size(); i++)
		if (after[i] != 0 && after[i] != before[i])
			std::abort();
}

// Runs the cleaner over the input's file in files, checks what it left, and
// returns the status.
int wash(const fuzz_input::input& in, memory_files& files)
{
	fuzz_input::text_writer& out = fuzz_input::output(in.terminal);
	walk_text walk(out);
	mipwash::cleaning_text text(out);
	mipwash::cleaner run(text);
	(void)run.wash_file(in.name, walk, files);
	if (run.flag_error != 0 && run.flag_error != 2)
		std::abort();
	check_padded(in.content, files.at(in.name).bytes);
	return run.flag_error;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const fuzz_input::input in = fuzz_input::read(data, size);
	if (!in.name)
		return 0;
	memory_files files = in.files();
	const int status = wash(in, files);
	// A close that fails after the file changed must not pass in silence.
	if (status == 0 && in.close_fails && !fuzz_input::same(files.at(in.name).bytes, in.content))
		std::abort();
	// Unless a fault hit, the run was one without faults; otherwise a run
	// that reports no error must have done all that one without them does.
	if (status != 0 || !in.fault_hit(files))
		return 0;
	memory_files plain = in.files(false);
	wash(in, plain);
	if (!fuzz_input::same(files.at(in.name).bytes, plain.at(in.name).bytes))
		std::abort();
	return 0;
}
