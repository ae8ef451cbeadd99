// Fuzz target of the checker, in this process over the input as a file in
// memory (named by the input's first byte). Under the faults that an input
// asks for, mipcheck ends with status 0, 1 or 2 and leaves the file as it
// was. An input without faults runs mipcheck, mipwash's processing as after
// a yes, and mipcheck again: every value that the first check gave for
// after cleaning is what the second prints for that map, and a file checked
// whole (status 0 or 1) is clean afterwards, and as it was when nothing was
// to change. Anything else stops the fuzzer.
#include "fuzz_input.h"

#include "mipcheck/mipcheck.h"
#include "mipwash/mipwash.h"

namespace {

using check_run = mipcheck::run_result;

check_run check(const fuzz_input::input& in, memory_files& files)
{
	const char* const argv[] = {"mipcheck", in.name, nullptr};
	return mipcheck::run(2, argv, files);
}

// What the first check told for after cleaning is what the second prints.
FUZZ_CHECK void check_prediction(const check_run& before, const check_run& after)
{
	for (std::size_t i = 0; i < before.maps.size(); i++) {
		const mipcheck::map_outcome& o = before.maps[i];
		const bool clean = o.last == mipcheck::verdict::clean && o.checksummed;
		if (!o.predicted && !clean)
			continue;
		if (i >= after.maps.size() || !after.maps[i].checksummed ||
		    !(after.maps[i].before == (o.predicted ? o.after : o.before)))
			std::abort();
	}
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
	bool told = first.status != 2;
	for (const mipcheck::map_outcome& o : first.maps)
		told = told || o.predicted || (o.last == mipcheck::verdict::clean && o.checksummed);
	if (!told)
		return 0;

	mipwash::cleaner wash;
	(void)wash.wash_file(in.name, files);
	const bool unchanged = fuzz_input::same(files.at(in.name).bytes, in.content);
	if (first.status == 0) {
		// Nothing to change: the file is as it was, so a second check
		// would only repeat the first.
		if (wash.flag_error != 0 || !unchanged)
			std::abort();
		return 0;
	}
	const check_run second = check(in, files);
	check_prediction(first, second);
	if (first.status == 1 && (wash.flag_error != 0 || second.status != 0 || unchanged))
		std::abort();
	return 0;
}
