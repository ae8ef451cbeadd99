// Fuzz target of the checker, in this process over the input as a file in
// memory (named by the input's first byte). Under the faults that an input
// asks for, mipcheck ends with status 0, 1 or 2 and leaves the file as it
// was. An input without faults runs mipcheck, mipwash's processing as after
// a yes, and mipcheck again, and holds the runs to prediction::check (what
// the first check told for after cleaning is what the second prints, and a
// file checked whole is cleaned as its status said). Anything else stops
// the fuzzer.
#include "fuzz_input.h"

#include "mipcheck/mipcheck.h"
#include "mipwash/mipwash.h"
#include "prediction.h"

namespace {

using check_run = mipcheck::run_result;

check_run check(const fuzz_input::input& in, memory_files& files)
{
	const char* const argv[] = {"mipcheck", in.name, nullptr};
	return mipcheck::run(2, argv, files);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const fuzz_input::input in = fuzz_input::read(data, size);
	if (!in.name)
		return 0;
	fuzz_input::quiet_output(in.terminal);

	// An input that asks for faults tests the run under them; the checker
	// opens the file read-only, so a failing close is no fault of its.
	const bool faults = !in.faults.empty();
	memory_files files = in.files(faults);
	const check_run first = check(in, files);
	if (first.status < 0 || first.status > 2 || !fuzz_input::same(files.at(in.name).bytes, in.content))
		std::abort();
	if (faults)
		return 0;

	// Nothing told for after cleaning: nothing to compare.
	if (!prediction::tells(first))
		return 0;

	mipwash::cleaner wash;
	(void)wash.wash_file(in.name, files);
	const bool changed = !fuzz_input::same(files.at(in.name).bytes, in.content);
	// A file left as it was would only check as it did.
	check_run second;
	if (changed)
		second = check(in, files);
	if (!prediction::check(first, {wash.flag_error, changed}, changed ? second : first).empty())
		std::abort();
	return 0;
}
