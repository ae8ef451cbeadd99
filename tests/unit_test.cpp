// Unit tests of the small pieces: the little-endian codecs and record round
// trips, extension classing, texture-name padding, table sizes, the yes/no
// question, the positioned stream and the signature test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/dispatch.h"
#include "common/records.h"
#include "mipwash/mipwash.h"

#include "builder.h"
#include "harness.h"

TEST(Codec, LittleEndianWhateverTheHost)
{
	const unsigned char b[4] = {0x50, 0x41, 0x43, 0x4B};
	EXPECT_EQ(load_le32(b), PAK_SIGNATURE);
	const unsigned char neg[4] = {0xFF, 0xFF, 0xFF, 0xFF};
	EXPECT_EQ(load_le32s(neg), -1);
	unsigned char out[4];
	store_le32s(out, -2);
	EXPECT_EQ(out[0], 0xFE);
	EXPECT_EQ(out[3], 0xFF);
	store_le32(out, 0x01020304);
	EXPECT_EQ(out[0], 0x04);
	EXPECT_EQ(out[3], 0x01);
}

TEST(Codec, MiptexRoundTripKeepsEveryByte)
{
	unsigned char raw[MIPTEX_SIZE];
	for (std::size_t i = 0; i < sizeof raw; i++)
		raw[i] = static_cast<unsigned char>(i * 37 + 11);
	miptex_t m;
	decode_miptex(raw, m);
	EXPECT_EQ(m.width, load_le32(raw + 16));
	unsigned char back[MIPTEX_SIZE];
	encode_miptex(m, back);
	EXPECT_EQ(0, std::memcmp(raw, back, sizeof raw));
}

TEST(Extension, Classes)
{
	struct {
		const char* name;
		int type;
	} cases[] = {
		{"e1m1.bsp", FILEFORMAT_BSP},    {"start.BSP", FILEFORMAT_BSP},
		{".bsp", FILEFORMAT_BSP},        {"PAK0.PAK", FILEFORMAT_PAK},
		{"pak0.Pak", FILEFORMAT_PAK},    {"maps/e1m1.bsp", FILEFORMAT_BSP},
		{"e1m1.bsp.bak", FILEFORMAT_NONE}, {"e1m1.bsp ", FILEFORMAT_NONE},
		{"e1m1.bsp2", FILEFORMAT_NONE},  {"noextension", FILEFORMAT_NONE},
		{"maps.old/readme", FILEFORMAT_NONE}, {"old.maps\\pak0", FILEFORMAT_NONE},
		{"", FILEFORMAT_NONE},           {"x.pa", FILEFORMAT_NONE},
	};
	for (const auto& c : cases)
		EXPECT_EQ(chk_extension(c.name), c.type) << c.name;
}

TEST(Padding, Table)
{
	struct {
		std::string before, after;
	} cases[] = {
		{std::string("stone\0rs\\Michel\0", 16), std::string("stone\0\0\0\0\0\0\0\0\0\0\0", 16)},
		{std::string("abcdefghijklmnop", 16), std::string("abcdefghijklmno\0", 16)},
		{std::string("\0bcdefghijklmnop", 16), std::string(16, '\0')},
		{std::string("clean\0\0\0\0\0\0\0\0\0\0\0", 16), std::string("clean\0\0\0\0\0\0\0\0\0\0\0", 16)},
		{std::string("abcdefghijklmno\x7f", 16), std::string("abcdefghijklmno\0", 16)},
	};
	for (const auto& c : cases) {
		char name[MIPTEX_NAME_SIZE];
		std::memcpy(name, c.before.data(), sizeof name);
		pad_name(name);
		EXPECT_EQ(std::string(name, sizeof name), c.after);
	}
}

// ---- more classing, padding and codec cases --------------------------------

TEST(Extension, MoreClasses)
{
	struct {
		const char* name;
		int type;
	} cases[] = {
		{".pak", FILEFORMAT_PAK},          {"E1M1.bSp", FILEFORMAT_BSP},
		{"x.pak.bsp", FILEFORMAT_BSP},     {"x.bsp.pak", FILEFORMAT_PAK},
		{"dir.d/x.bsp", FILEFORMAT_BSP},   {"maps\\e1m1.bsp", FILEFORMAT_BSP},
		{"a.bsp/", FILEFORMAT_NONE},       {"a.bs/p", FILEFORMAT_NONE},
		{"a.bs\\p", FILEFORMAT_NONE},      {"x.", FILEFORMAT_NONE},
		{".", FILEFORMAT_NONE},            {"..bsp", FILEFORMAT_BSP},
		{"x.bsp.", FILEFORMAT_NONE},       {"x.bs", FILEFORMAT_NONE},
		{"x.pakk", FILEFORMAT_NONE},       {"x .bsp", FILEFORMAT_BSP},
		{"x.b\xd3p", FILEFORMAT_NONE},     {"x.\xc2sp", FILEFORMAT_NONE},
		{"x.bsq", FILEFORMAT_NONE},        {"x.psb", FILEFORMAT_NONE},
	};
	for (const auto& c : cases)
		EXPECT_EQ(chk_extension(c.name), c.type) << c.name;
	// A fixed field is classified only within its bytes.
	const char field[8] = {'a', '.', 'b', 's', 'p', '.', 't', 'x'};
	EXPECT_EQ(chk_extension(std::string_view(field, 5)), FILEFORMAT_BSP);
	EXPECT_EQ(chk_extension(std::string_view(field, 8)), FILEFORMAT_NONE);
}

TEST(Padding, MoreCases)
{
	struct {
		std::string before, after;
	} cases[] = {
		{std::string("a\0cdefghijklmnop", 16), std::string("a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)},
		{std::string("abcdefghijklmn\0X", 16), std::string("abcdefghijklmn\0\0", 16)},
		{std::string("abcdefghijklmno\0", 16), std::string("abcdefghijklmno\0", 16)},
		{std::string(16, '\0'), std::string(16, '\0')},
		{std::string("\xff\xfe\0\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 16),
		 std::string("\xff\xfe\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)},
	};
	for (const auto& c : cases) {
		char name[MIPTEX_NAME_SIZE];
		std::memcpy(name, c.before.data(), sizeof name);
		pad_name(name);
		EXPECT_EQ(std::string(name, sizeof name), c.after);
		pad_name(name);
		EXPECT_EQ(std::string(name, sizeof name), c.after) << "padding twice changed it";
	}
}

TEST(Codec, MapHeaderFieldsAtTheirBytes)
{
	unsigned char raw[DHEADER_SIZE];
	for (std::size_t i = 0; i < sizeof raw; i++)
		raw[i] = static_cast<unsigned char>(i * 13 + 5);
	store_le32s(raw, 29);
	store_le32s(raw + 20, -7);
	dheader_t h;
	decode_dheader(raw, h);
	EXPECT_EQ(h.version, 29);
	EXPECT_EQ(h.lumps[LUMP_TEXTURES].fileofs, -7);
	EXPECT_EQ(static_cast<std::uint32_t>(h.lumps[14].filelen), load_le32(raw + 120));
	unsigned char back[DHEADER_SIZE];
	encode_dheader(h, back);
	EXPECT_EQ(0, std::memcmp(raw, back, sizeof raw));
}

TEST(Codec, PackRecordsRoundTrip)
{
	unsigned char head[PACKHEADER_SIZE] = {'P', 'A', 'C', 'K', 0x0C, 0, 0, 0, 0, 0, 0, 0x80};
	packheader_t h;
	decode_packheader(head, h);
	EXPECT_EQ(0, std::memcmp(h.id, "PACK", 4));
	EXPECT_EQ(h.dirofs, 12);
	EXPECT_EQ(h.dirlen, INT32_MIN);
	EXPECT_EQ(static_cast<std::uint32_t>(h.dirlen) / PACKFILE_SIZE, 0x02000000u);
	unsigned char back[PACKHEADER_SIZE];
	encode_packheader(h, back);
	EXPECT_EQ(0, std::memcmp(head, back, sizeof head));

	unsigned char entry[PACKFILE_SIZE];
	for (std::size_t i = 0; i < sizeof entry; i++)
		entry[i] = static_cast<unsigned char>('a' + i % 26);
	store_le32s(entry + 56, 400);
	store_le32s(entry + 60, -1);
	packfile_t e;
	decode_packfile(entry, e);
	EXPECT_EQ(field_name_length(e.name, sizeof e.name), 56u);
	EXPECT_EQ(e.filepos, 400);
	EXPECT_EQ(e.filelen, -1);
	unsigned char eback[PACKFILE_SIZE];
	encode_packfile(e, eback);
	EXPECT_EQ(0, std::memcmp(entry, eback, sizeof entry));
}

TEST(Codec, OffsetTableEntries)
{
	const unsigned char lump[] = {3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
	                              0xFE, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0};
	EXPECT_EQ(load_le32s(lump), 3);
	EXPECT_EQ(miptex_dataofs(lump, 0), MIPTEX_MISSING);
	EXPECT_EQ(miptex_dataofs(lump, 1), -2);
	EXPECT_EQ(miptex_dataofs(lump, 2), 16);
}

TEST(Codec, FieldNameLength)
{
	EXPECT_EQ(field_name_length("abc\0def", 7), 3u);
	EXPECT_EQ(field_name_length("\0abc", 4), 0u);
	EXPECT_EQ(field_name_length("abcdefgh", 8), 8u);
}

// ---- table sizes that cannot wrap -----------------------------------------

TEST(Allocation, RefusedSizes)
{
	EXPECT_EQ(allocate_table<unsigned char>(0), nullptr);
	EXPECT_EQ(allocate_table<unsigned char>(-1), nullptr);
	EXPECT_EQ(allocate_table<unsigned char>(INT64_MIN), nullptr);
	EXPECT_EQ(allocate_table<unsigned char>(0x100000000LL), nullptr);
	EXPECT_EQ(allocate_table<miptex_t>(0), nullptr);
	EXPECT_EQ(allocate_table<miptex_t>(-5), nullptr);
	// 40 * 107374183 is the first header table above 2^32 - 1 bytes.
	EXPECT_EQ(allocate_table<miptex_t>(107374183), nullptr);
	EXPECT_EQ(allocate_table<miptex_t>(INT32_MAX), nullptr);
	EXPECT_NE(allocate_table<unsigned char>(1), nullptr);
	EXPECT_NE(allocate_table<miptex_t>(1), nullptr);
}

// ---- the yes/no question -----------------------------------------------------

TEST(Confirm, FirstYOrNDecides)
{
	struct {
		std::string input;
		int answer;
		const char* printed;
		int next; // the character left unread after the answer
	} cases[] = {
		{"y\n", 1, "Go? [Y/N] ", '\n'},
		{"Y", 1, "Go? [Y/N] ", EOF},
		{"yes\n", 1, "Go? [Y/N] ", 'e'},
		{" y\n", 1, "Go? [Y/N] ", '\n'},
		{"ok\ny\n", 1, "Go? [Y/N] ", '\n'},
		{"n\n", 0, "Go? [Y/N] ", '\n'},
		{"N\n", 0, "Go? [Y/N] ", '\n'},
		{"no\n", 0, "Go? [Y/N] ", 'o'},
		{"any\n", 0, "Go? [Y/N] ", 'y'},
		{"\xd9\xee\xf9y", 1, "Go? [Y/N] ", EOF},
		{"{|}~\x7fn", 0, "Go? [Y/N] ", EOF}, // just above 'z': nothing to fold
		{"", 0, "Go? [Y/N] \n", EOF},
		{"ok\n", 0, "Go? [Y/N] \n", EOF},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.input));
		std::FILE* in = std::tmpfile();
		ASSERT_NE(in, nullptr);
		std::fwrite(c.input.data(), 1, c.input.size(), in);
		std::rewind(in);
		testing::internal::CaptureStdout();
		const int answer = confirm("Go?", in);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
		EXPECT_EQ(answer, c.answer);
		EXPECT_EQ(std::getc(in), c.next);
		std::fclose(in);
	}
}

// ---- the positioned stream and the signature test -----------------------------

namespace {

struct temp_file {
	harness::scratch_dir dir;
	std::string path;
	explicit temp_file(const std::string& content, const std::string& name = "f.bin")
	    : path(dir.path(name))
	{
		fixture::write_file(path, fixture::bytes(content.begin(), content.end()));
	}
};

} // namespace

TEST(Stream, OpenCauses)
{
	harness::scratch_dir dir;
	stream s;
	EXPECT_EQ(stream_open(s, dir.path("absent.bsp").c_str(), open_mode::read_write),
	          open_result::not_found);
	EXPECT_EQ(stream_open(s, dir.path("no/such/dir.bsp").c_str(), open_mode::read),
	          open_result::not_found);
	EXPECT_EQ(stream_open(s, "", open_mode::read_write), open_result::not_found);
	EXPECT_EQ(stream_open(s, dir.root().c_str(), open_mode::read_write), open_result::denied);
	EXPECT_EQ(stream_open(s, (dir.path("x") + std::string(5000, 'x')).c_str(), open_mode::read),
	          open_result::not_found);
}

TEST(Stream, WholeRecordsOnly)
{
	temp_file f("0123456789");
	stream s;
	ASSERT_EQ(stream_open(s, f.path.c_str(), open_mode::read_write), open_result::ok);
	char buf[16] = {};
	EXPECT_FALSE(stream_seek(s, -1));
	EXPECT_TRUE(stream_seek(s, 6));
	EXPECT_TRUE(stream_read(s, buf, 4));
	EXPECT_EQ(std::string(buf, 4), "6789");
	EXPECT_TRUE(stream_seek(s, 8));
	EXPECT_FALSE(stream_read(s, buf, 4)) << "a short read counts as not done";
	EXPECT_TRUE(stream_seek(s, 100)) << "a seek beyond the end lands there";
	EXPECT_FALSE(stream_read(s, buf, 1));
	EXPECT_TRUE(stream_seek(s, 0));
	EXPECT_FALSE(stream_read(s, buf, 0)) << "a read of 0 bytes never counts as done";
	EXPECT_FALSE(stream_write(s, buf, 0));
	EXPECT_TRUE(stream_seek(s, 2));
	EXPECT_TRUE(stream_write(s, "ab", 2));
	EXPECT_TRUE(stream_close(s));
	const auto after = fixture::read_file(f.path);
	EXPECT_EQ(std::string(after.begin(), after.end()), "01ab456789");
}

TEST(Stream, ReadOnlyStreamRefusesWrites)
{
	temp_file f("0123456789");
	stream s;
	ASSERT_EQ(stream_open(s, f.path.c_str(), open_mode::read), open_result::ok);
	EXPECT_TRUE(stream_seek(s, 0));
	EXPECT_FALSE(stream_write(s, "ab", 2));
	stream_close(s);
	const auto after = fixture::read_file(f.path);
	EXPECT_EQ(std::string(after.begin(), after.end()), "0123456789");
}

TEST(Signature, ChkFileformat)
{
	struct {
		std::string content;
		int type;
		int result;
		const char* printed; // by the cleaner's flavour
	} cases[] = {
		{"PACK\x0c\0\0\0", FILEFORMAT_PAK, FILEFORMAT_PAK, ""},
		{"PACK", FILEFORMAT_PAK, FILEFORMAT_PAK, ""},
		{"KCAP", FILEFORMAT_PAK, FILEFORMAT_NONE, ""},
		{"pack", FILEFORMAT_PAK, FILEFORMAT_NONE, ""},
		{"PAC", FILEFORMAT_PAK, FILEFORMAT_NONE, "Error: couldn't read fileformat header\n"},
		{"", FILEFORMAT_PAK, FILEFORMAT_NONE, "Error: couldn't read fileformat header\n"},
		{std::string("\x1d\0\0\0", 4), FILEFORMAT_BSP, FILEFORMAT_BSP, ""},
		{std::string("\0\0\0\x1d", 4), FILEFORMAT_BSP, FILEFORMAT_NONE, ""},
		{"PACK", FILEFORMAT_BSP, FILEFORMAT_NONE, ""},
		{std::string("\x1d\0\0\0", 4), FILEFORMAT_PAK, FILEFORMAT_NONE, ""},
		{"PACK", FILEFORMAT_NONE, FILEFORMAT_NONE, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.content) + " as type " + std::to_string(c.type));
		temp_file f(c.content);
		stream s;
		ASSERT_EQ(stream_open(s, f.path.c_str(), open_mode::read), open_result::ok);
		testing::internal::CaptureStdout();
		EXPECT_EQ(chk_fileformat(s, c.type, mipwash_flavour), c.result);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
		// The four bytes were read from where the stream stood.
		if (c.content.size() >= 4) {
			char rest[1];
			EXPECT_EQ(stream_read(s, rest, 1), c.content.size() > 4);
		}
		stream_close(s);
	}
}
