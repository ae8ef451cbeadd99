// The lister's flavour of the shared dispatch, and its run.
#include "mipview/mipview.h"

#include "common/text_face.h"

namespace mipview {

const tool_flavour flavour = {
	.name = "MipView",
	.mode = open_mode::read,
	.package = {
		.cleaner_reports = false,
		.empty_allocation_fails = false,
	},
};

int run(int argc, const char* const* argv, writer& out, const file_opener& files)
{
	print_banner(out, flavour);
	if (argc == 2) {
		walk_text walk(out);
		listing_text text(out);
		lister handler(text);
		(void)process_file(argv[1], flavour, handler, walk, files);
	} else {
		print_usage(out, flavour);
	}
	// A listing that could not be written out (a full disk, a broken pipe
	// with SIGPIPE ignored) must not end as a success.
	return out.flush() ? 0 : 2;
}

} // namespace mipview
