// mipview: lists the texture headers of a Quake map, or of every map inside a
// package. It only reads, and always exits with status 0.
#include "mipview.h"

#include <cstdio>

int main(int argc, char** argv)
{
	setup_stdout();
	std::printf("MipView\n");
	std::printf("Part of miptools, free software under the MIT license.\n\n");

	if (argc == 2) {
		process_file(argv[1], mipview_flavour);
	} else {
		std::printf("Usage: MipView <bsp or pak file>\n");
		std::printf("\nHow to contact the author:\n");
		std::printf("Report problems on the miptools project's issue tracker.\n");
	}
	return 0;
}
