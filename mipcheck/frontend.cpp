// The checker's flavour of the shared dispatch, its run and its exit status,
// made of what it found for each map.
#include "mipcheck/mipcheck.h"

#include <algorithm>
#include <utility>

#include "common/output.h"

namespace mipcheck {

const tool_flavour flavour = {
	.name = "MipCheck",
	.mode = open_mode::read,
	.package = {
		.report_signature_read = false,
		.empty_allocation_fails = false,
		.mismatch_message = "Error: mismatch of extension and fileformat\n",
	},
};

namespace {

// True when the map is checked and its cleaning predicted whole.
bool fully_told(const map_outcome& o)
{
	return o.checksummed && (o.last == verdict::clean || o.last == verdict::changes);
}

} // namespace

run_result run(int argc, const char* const* argv, const file_opener& files)
{
	print_banner(flavour);
	checker check;
	bool failure = false; // a map, or the file, that is not checked and predicted whole
	if (argc == 2)
		failure = process_file(argv[1], flavour, check, files).result != file_result::done;
	else
		print_usage(flavour);
	run_result r;
	r.maps = std::move(check.outcomes);
	failure = failure || argc != 2 ||
	          !std::all_of(r.maps.begin(), r.maps.end(), fully_told);
	const bool change = std::any_of(r.maps.begin(), r.maps.end(),
	                                [](const map_outcome& o) { return o.last == verdict::changes; });
	// A report that could not be written out must not pass for a verdict.
	r.status = !output_flushed() || failure ? 2 : change ? 1 : 0;
	return r;
}

} // namespace mipcheck
