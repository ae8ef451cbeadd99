// mipcheck: tells, for a Quake map or every map inside a package, its
// QuakeWorld checksums, the texture names that mipwash would change and the
// checksums after that cleaning. It only reads; its exit status is 0 when
// cleaning would change nothing, 1 when it would change bytes, and 2 when a
// map or the file cannot be checked or predicted.
#include <cstdio>

#include "common/console_window.h"
#include "common/startup.h"
#include "common/writer.h"
#include "mipcheck/mipcheck.h"

int main(int argc, char** argv)
{
	file_writer out(stdout, setup_console());
	const int status = mipcheck::run(argc, argv, out).status;
	hold_console_window();
	return status;
}
