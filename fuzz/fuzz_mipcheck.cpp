// Fuzz target of the checker, in this process over the input as a file in
// memory (named by the input's first byte). Under the faults that an input
// asks for, mipcheck ends with status 0, 1 or 2 and leaves the file as it
// was. An input without faults runs mipcheck, mipwash's processing as after
// a yes, and mipcheck again, and holds the runs to prediction::check (what
// the first check told for after cleaning is what the second prints, and a
// file checked whole is cleaned as its status said). The same check with
// --json ends with the same status and prints, in printable ASCII alone, one
// line per map with its verdict and one for the file. Anything else stops
// the fuzzer.
#include "fuzz_input.h"

#include <cstring>
#include <string>

#include "mipcheck/mipcheck.h"
#include "mipwash/mipwash.h"
#include "prediction.h"

namespace {

using check_run = mipcheck::run_result;

check_run check(const fuzz_input::input& in, memory_files& files)
{
	const char* const argv[] = {"mipcheck", in.name, nullptr};
	return mipcheck::run(2, argv, fuzz_input::output(in.terminal), files);
}

const char* verdict_name(mipcheck::verdict v)
{
	switch (v) {
	case mipcheck::verdict::unknown:
		return "\"verdict\":\"unknown\"";
	case mipcheck::verdict::wash_error:
		return "\"verdict\":\"refused\"";
	case mipcheck::verdict::stopped:
		return "\"verdict\":\"stopped\"";
	case mipcheck::verdict::clean:
		return "\"verdict\":\"clean\"";
	case mipcheck::verdict::changes:
		break;
	}
	return "\"verdict\":\"changes\"";
}

// The --json run of the same file, held to the text run's findings.
FUZZ_CHECK void check_json(const fuzz_input::input& in, memory_files& files, const check_run& text)
{
	fuzz_input::text_writer& out = fuzz_input::output(in.terminal);
	const char* const argv[] = {"mipcheck", "--json", in.name, nullptr};
	const check_run json = mipcheck::run(3, argv, out, files);
	const std::string_view lines = out.text();
	if (json.status != text.status || json.maps.size() != text.maps.size())
		std::abort();
	std::size_t start = 0;
	for (std::size_t i = 0; i <= text.maps.size(); i++) {
		const std::size_t end = lines.find('\n', start);
		if (end == std::string::npos)
			std::abort();
		const std::string_view line = lines.substr(start, end - start);
		for (const char c : line)
			if (c < 0x20 || c > 0x7E)
				std::abort();
		const bool last = i == text.maps.size();
		if (line.rfind(last ? "{\"type\":\"file\"," : "{\"type\":\"map\",", 0) != 0)
			std::abort();
		if (!last && line.find(verdict_name(text.maps[i].last)) == std::string::npos)
			std::abort();
		start = end + 1;
	}
	if (start != lines.size())
		std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const fuzz_input::input in = fuzz_input::read(data, size);
	if (!in.name)
		return 0;
	// An input that asks for faults tests the run under them; the checker
	// opens the file read-only, so a failing close is no fault of its.
	const bool faults = !in.faults.empty();
	memory_files files = in.files(faults);
	const check_run first = check(in, files);
	if (first.status < 0 || first.status > 2 || !fuzz_input::same(files.at(in.name).bytes, in.content))
		std::abort();
	if (faults)
		return 0;
	check_json(in, files, first);

	// Nothing told for after cleaning: nothing to compare.
	if (!prediction::tells(first))
		return 0;

	quiet_walk walk;
	mipwash::cleaning_text wash_text(fuzz_input::output(in.terminal));
	mipwash::cleaner wash(wash_text);
	(void)wash.wash_file(in.name, walk, files);
	const bool changed = !fuzz_input::same(files.at(in.name).bytes, in.content);
	// A file left as it was would only check as it did.
	check_run second;
	if (changed)
		second = check(in, files);
	if (!prediction::check(first, {wash.flag_error, changed}, changed ? second : first).empty())
		std::abort();
	return 0;
}
