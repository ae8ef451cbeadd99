// The lister's flavour of the shared dispatch, and its run.
#include "mipview/mipview.h"

#include "common/output.h"

namespace mipview {

const tool_flavour flavour = {
	.name = "MipView",
	.mode = open_mode::read,
	.package = {
		.report_signature_read = false,
		.empty_allocation_fails = false,
		.mismatch_message = "Error: mismatch of extension and fileformat\n",
	},
};

int run(int argc, const char* const* argv, const file_opener& files)
{
	print_banner(flavour);
	if (argc == 2) {
		lister handler;
		(void)process_file(argv[1], flavour, handler, files);
	} else {
		print_usage(flavour);
	}
	// A listing that could not be written out (a full disk, a broken pipe
	// with SIGPIPE ignored) must not end as a success.
	return output_flushed() ? 0 : 2;
}

} // namespace mipview
