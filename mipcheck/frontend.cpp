// The checker's flavour of the shared dispatch, its run and its exit status.
#include "mipcheck/mipcheck.h"

#include "common/console.h"

namespace mipcheck {

namespace {

// What the run so far tells the exit status.
bool any_failure = false; // a map, or the file, that is not checked and predicted whole
bool any_change = false;  // a map whose cleaning changes bytes
std::vector<map_outcome>* recorded = nullptr;

} // namespace

const tool_flavour flavour = {
	.name = "MipCheck",
	.mode = open_mode::read,
	.report_signature_read = false,
	.empty_allocation_fails = false,
	.mismatch_message = "Error: mismatch of extension and fileformat\n",
	.process_bspfile = process_bspfile,
	.begin_package = begin_package,
};

void record_map(const map_outcome& outcome)
{
	if (!outcome.checksummed ||
	    (outcome.last != verdict::clean && outcome.last != verdict::changes))
		any_failure = true;
	if (outcome.last == verdict::changes)
		any_change = true;
	if (recorded)
		recorded->push_back(outcome);
}

int run(int argc, const char* const* argv, const file_opener& files,
        std::vector<map_outcome>* outcomes)
{
	any_failure = false;
	any_change = false;
	recorded = outcomes;
	print_banner(flavour);
	if (argc == 2) {
		if (process_file(argv[1], flavour, files) != file_result::done)
			any_failure = true;
	} else {
		print_usage(flavour);
		any_failure = true;
	}
	recorded = nullptr;
	// A report that could not be written out must not pass for a verdict.
	if (!output_flushed() || any_failure)
		return 2;
	return any_change ? 1 : 0;
}

} // namespace mipcheck
