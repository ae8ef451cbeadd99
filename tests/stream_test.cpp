// Unit tests of the positioned file stream's contract (whole records only,
// no transfer of 0 bytes, no negative position) and of chk_fileformat for
// every type code, on scratch files.
#include <gtest/gtest.h>

#include "builder.h"
#include "common/dispatch.h"
#include "harness.h"

namespace {

const tool_flavour quiet = {open_mode::read, false, false, "", nullptr, nullptr};

TEST(Stream, WholeRecordsOnlyAndNoEmptyTransfers)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("f.bin");
	const fixture::bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
	fixture::write_file(path, data);

	stream s;
	ASSERT_EQ(stream_open(s, path.c_str(), open_mode::read_write), open_result::ok);
	unsigned char buf[16] = {};
	EXPECT_FALSE(stream_read(s, buf, 0));
	EXPECT_FALSE(stream_write(s, buf, 0));
	EXPECT_FALSE(s.written);
	EXPECT_FALSE(stream_seek(s, -1));
	ASSERT_TRUE(stream_seek(s, 6));
	EXPECT_TRUE(stream_read(s, buf, 4));
	EXPECT_EQ(buf[0], 7);
	EXPECT_EQ(s.pos, 10);
	ASSERT_TRUE(stream_seek(s, 8));
	EXPECT_FALSE(stream_read(s, buf, 4)); // the file ends inside the record
	ASSERT_TRUE(stream_seek(s, 100));
	EXPECT_FALSE(stream_read(s, buf, 1));
	EXPECT_TRUE(stream_close(s));
	EXPECT_EQ(fixture::read_file(path), data);

	EXPECT_EQ(stream_open(s, dir.path("missing").c_str(), open_mode::read), open_result::not_found);
	EXPECT_EQ(stream_open(s, dir.root().c_str(), open_mode::read_write), open_result::denied);
}

TEST(Stream, FileFormatSignatures)
{
	harness::scratch_dir dir;
	struct {
		fixture::bytes bytes;
		int type, want;
	} cases[] = {
		{{29, 0, 0, 0, 9}, FILEFORMAT_BSP, FILEFORMAT_BSP},
		{{30, 0, 0, 0, 9}, FILEFORMAT_BSP, FILEFORMAT_NONE},
		{{'P', 'A', 'C', 'K'}, FILEFORMAT_PAK, FILEFORMAT_PAK},
		{{'P', 'A', 'C', 'K'}, FILEFORMAT_BSP, FILEFORMAT_NONE},
		{{29, 0, 0, 0}, FILEFORMAT_PAK, FILEFORMAT_NONE},
		{{'P', 'A', 'C', 'K'}, FILEFORMAT_NONE, FILEFORMAT_NONE},
		{{'P', 'A', 'C'}, FILEFORMAT_PAK, FILEFORMAT_NONE},
	};
	for (const auto& c : cases) {
		const std::string path = dir.path("sig");
		fixture::write_file(path, c.bytes);
		stream s;
		ASSERT_EQ(stream_open(s, path.c_str(), open_mode::read), open_result::ok);
		EXPECT_EQ(chk_fileformat(s, c.type, quiet), c.want) << c.type << " " << c.bytes.size();
		// The four bytes are read whatever the type asked for.
		if (c.bytes.size() >= 4) {
			EXPECT_EQ(s.pos, 4);
		}
		EXPECT_TRUE(stream_close(s));
	}
}

} // namespace
