// The lister's flavour of the shared dispatch.
#include "mipview.h"

const tool_flavour mipview_flavour = {
	open_mode::read,
	false,
	false,
	"Error: mismatch of extension and fileformat\n",
	nullptr,
	mipview_process_bspfile,
};
