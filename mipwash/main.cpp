// mipwash: pads the texture names of a Quake map, or of every map inside a
// package, with zero bytes, in place, after a warning and a confirmation.
#include <cstdio>

#include "common/console_window.h"
#include "common/startup.h"
#include "common/writer.h"
#include "mipwash/mipwash.h"

int main(int argc, char** argv)
{
	file_writer out(stdout, setup_console());
	mipwash::file_answers in(stdin);
	const int status = mipwash::run(argc, argv, in, out);
	hold_console_window();
	return status;
}
