// Unit tests of the small pure pieces: the little-endian codecs and record
// round trips, extension classing, and texture-name padding.
#include <gtest/gtest.h>

#include <string>

#include "common/dispatch.h"
#include "common/records.h"
#include "mipwash/mipwash.h"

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
