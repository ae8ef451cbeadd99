// mipview: lists the texture headers of a Quake map, or of every map inside a
// package. It only reads, and exits with status 0, or 2 when its output could
// not be written.
#include "common/console_window.h"
#include "common/startup.h"
#include "mipview/mipview.h"

int main(int argc, char** argv)
{
	setup_console();
	const int status = mipview::run(argc, argv);
	hold_console_window();
	return status;
}
