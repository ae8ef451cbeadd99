// mipwash: pads the texture names of a Quake map, or of every map inside a
// package, with zero bytes, in place, after a warning and a confirmation.
#include <cstdio>
#include <cstdlib>

#include "common/console.h"
#include "mipwash/mipwash.h"

int main(int argc, char** argv)
{
	setup_console();
	std::printf("MipWash\n");
	std::printf("Part of miptools, free software under the MIT license.\n\n");

	if (argc != 2) {
		std::printf("Usage: MipWash <bsp or pak file>\n");
		std::printf("\nHow to contact the author:\n");
		std::printf("Report problems on the miptools project's issue tracker.\n");
		mipwash::flag_error = 2;
	} else {
		std::printf("Warning!!! ALL textures will be padded with 0x00\n");
		std::printf("which may cause problems with QW's map checksumming.\n");
		if (mipwash::confirm("\nDo you wish to proceed?", stdin))
			mipwash::wash_file(argv[1]);
	}

	// Output that could not be written out (a full disk, a broken pipe with
	// SIGPIPE ignored) must not end as a success.
	if (std::fflush(stdout) != 0 || std::ferror(stdout))
		mipwash::flag_error = 2;
	if (mipwash::flag_error != 0)
		std::exit(mipwash::flag_error);
	return 0;
}
