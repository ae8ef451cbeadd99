// The lister's flavour of the shared dispatch.
#include "mipview/mipview.h"

namespace mipview {

const tool_flavour flavour = {
	.mode = open_mode::read,
	.report_signature_read = false,
	.empty_allocation_fails = false,
	.mismatch_message = "Error: mismatch of extension and fileformat\n",
	.process_bspfile = process_bspfile,
};

} // namespace mipview
