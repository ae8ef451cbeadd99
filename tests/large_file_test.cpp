// Positions beyond 2 GiB and 4 GiB: a package whose map lies just below
// 2 GiB, whose texture lump starts just below 4 GiB and whose texture header
// lies above 4 GiB. Every position is a 64-bit sum, so both tools must reach
// it on every platform, including Windows, where long has 32 bits. The file
// is sparse; where the file system cannot hold it the test skips.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "builder.h"
#include "harness.h"
#include "listing.h"

namespace {

constexpr std::int64_t map_pos = 0x7FFFF000;           // filepos, just below 2 GiB
constexpr std::int64_t lump_ofs = 0x7FFFF000;          // fileofs inside the map
constexpr std::int64_t tex_ofs = 0x10000000;           // dataofs of the one texture
constexpr std::int64_t lump_pos = map_pos + lump_ofs;  // just below 4 GiB
constexpr std::int64_t header_pos = lump_pos + tex_ofs; // above 4 GiB

bool seek64(std::FILE* f, std::int64_t pos)
{
#if defined(_WIN32)
	return _fseeki64(f, pos, SEEK_SET) == 0;
#else
	return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
}

bool put_at(std::FILE* f, std::int64_t pos, const fixture::bytes& b)
{
	return seek64(f, pos) && std::fwrite(b.data(), 1, b.size(), f) == b.size();
}

fixture::bytes get_at(const std::string& path, std::int64_t pos, std::size_t n)
{
	fixture::bytes b(n);
	std::FILE* f = std::fopen(path.c_str(), "rb");
	if (!f || !seek64(f, pos) || std::fread(b.data(), 1, n, f) != n)
		b.clear();
	if (f)
		std::fclose(f);
	return b;
}

class LargeFile : public ::testing::Test {
protected:
	void SetUp() override
	{
		fixture::bytes pak = {'P', 'A', 'C', 'K'};
		fixture::put_le32(pak, 4, 12);
		fixture::put_le32(pak, 8, 64);
		std::string name = "maps/far.bsp";
		name.resize(56, '\0');
		pak.insert(pak.end(), name.begin(), name.end());
		fixture::put_le32(pak, 12 + 56, static_cast<std::uint32_t>(map_pos));
		fixture::put_le32(pak, 12 + 60, 0x1000);

		fixture::bytes header(124, 0);
		fixture::put_le32(header, 0, 29);
		fixture::put_le32(header, 20, static_cast<std::uint32_t>(lump_ofs));
		fixture::bytes lump;
		fixture::put_le32(lump, 0, 1);
		fixture::put_le32(lump, 4, static_cast<std::uint32_t>(tex_ofs));

		const std::string tex_name("far\0stale", 9);
		texture.assign(tex_name.begin(), tex_name.end());
		texture.resize(16, 'x');
		for (std::uint32_t i = 0; i < 6; i++)
			fixture::put_le32(texture, 16 + 4 * i, 0x01000000u * (i + 1) + 32);

		path = dir.path("far.pak");
		std::FILE* f = std::fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		const bool ok = put_at(f, 0, pak) && put_at(f, map_pos, header) &&
		                put_at(f, lump_pos, lump) && put_at(f, header_pos, texture);
		const bool closed = std::fclose(f) == 0;
		if (!ok || !closed)
			GTEST_SKIP() << "the file system here cannot hold a sparse file of "
			             << header_pos + 40 << " bytes";
	}

	harness::scratch_dir dir;
	std::string path;
	fixture::bytes texture;
};

TEST_F(LargeFile, ListerReadsHeaderAbove4GiB)
{
	auto r = harness::run(MIPVIEW_PATH, {path});
	EXPECT_EQ(r.out, listing::mipview_banner +
	                 "*** Processing \"" + path + "\"\n"
	                 "Found map \"maps/far.bsp\" 1 texture entries with 1 textures\n"
	                 "\"far" + std::string(53, ' ') + "\" 16777248 33554464\n\n");
	EXPECT_EQ(r.status, 0);
}

TEST_F(LargeFile, CleanerWritesHeaderAbove4GiB)
{
	harness::run_options opt;
	opt.input = "y\n";
	auto r = harness::run(MIPWASH_PATH, {path}, opt);
	EXPECT_EQ(r.out, listing::mipwash_prompt +
	                 "*** Processing \"" + path + "\"\n"
	                 "Found map \"maps/far.bsp\" (1 textures)\n\n");
	EXPECT_EQ(r.status, 0);
	fixture::bytes want = texture;
	std::memset(want.data() + 3, 0, 13);
	EXPECT_EQ(get_at(path, header_pos, 40), want);
	// Nothing beyond the header was written.
	EXPECT_EQ(get_at(path, header_pos + 40, 1), fixture::bytes());
}

} // namespace
