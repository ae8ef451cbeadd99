// mipview: lists the texture headers of a Quake map, or of every map inside a
// package. It only reads, and exits with status 0, or 2 when its output could
// not be written.
#include <cstdio>

#include "common/console.h"
#include "mipview/mipview.h"

int main(int argc, char** argv)
{
	setup_console();
	std::printf("MipView\n");
	std::printf("Part of miptools, free software under the MIT license.\n\n");

	if (argc == 2) {
		process_file(argv[1], mipview::flavour);
	} else {
		std::printf("Usage: MipView <bsp or pak file>\n");
		std::printf("\nHow to contact the author:\n");
		std::printf("Report problems on the miptools project's issue tracker.\n");
	}
	// A listing that could not be written out (a full disk, a broken pipe
	// with SIGPIPE ignored) must not end as a success.
	if (std::fflush(stdout) != 0 || std::ferror(stdout))
		return 2;
	return 0;
}
