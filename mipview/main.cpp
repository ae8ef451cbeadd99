// mipview: lists the texture headers of a Quake map, or of every map inside a
// package. It only reads, and exits with status 0, or 2 when its output could
// not be written.
#include <cstdio>

#include "common/console_window.h"
#include "common/startup.h"
#include "common/writer.h"
#include "mipview/mipview.h"

int main(int argc, char** argv)
{
	file_writer out(stdout, setup_console());
	const int status = mipview::run(argc, argv, out);
	hold_console_window();
	return status;
}
