// End-to-end tests of mipwash: fixtures built in memory, the built program
// run on them, exact output, exit status and file bytes compared.
#include <gtest/gtest.h>

#include "builder.h"
#include "harness.h"

namespace {

const std::string banner = "MipWash\nPart of miptools, free software under the MIT license.\n\n";
const std::string prompt = banner +
                           "Warning!!! ALL textures will be padded with 0x00\n"
                           "which may cause problems with QW's map checksumming.\n"
                           "\nDo you wish to proceed? [Y/N] ";

TEST(MipwashSmoke, CleansALoneMap)
{
	harness::scratch_dir dir;
	auto m = fixture::make_map({{std::string("stone\0rs\\Michel\0", 16)}, {"x", 1, 1, true}});
	const std::string path = dir.path("a.bsp");
	fixture::write_file(path, m.data);
	harness::run_options opt;
	opt.input = "y\n";
	auto r = harness::run(MIPWASH_PATH, {path}, opt);
	EXPECT_EQ(r.out, prompt + "*** Processing \"" + path + "\"\n(1 textures)\n");
	EXPECT_EQ(r.status, 0);
	auto after = fixture::read_file(path);
	auto want = m.data;
	for (int i = 6; i < 16; i++)
		want[static_cast<std::size_t>(m.header_pos[0] + i)] = 0;
	EXPECT_EQ(after, want);
}

} // namespace
