// Byte-exact decoding and encoding of every on-disk record, with expected
// field values written out as numbers: a host that got the byte order or the
// field layout wrong (a big-endian one, or one with 32-bit long) fails here
// before any end-to-end test runs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/records.h"

namespace {

// Bytes 0x00, 0x01, ... so that every field has a distinct, asymmetric value.
std::vector<unsigned char> counting_bytes(std::size_t n, unsigned char first = 0)
{
	std::vector<unsigned char> b(n);
	for (std::size_t i = 0; i < n; i++)
		b[i] = static_cast<unsigned char>(first + i);
	return b;
}

} // namespace

TEST(Records, MapHeaderDecodesLittleEndianAndRoundTrips)
{
	auto raw = counting_bytes(DHEADER_SIZE);
	raw[0] = 0x1D; // version 29
	raw[1] = raw[2] = raw[3] = 0;
	raw[20] = 0xF0; // lumps[2].fileofs with its top bit set
	raw[23] = 0xFF;
	dheader_t h;
	decode_dheader(raw.data(), h);
	EXPECT_EQ(h.version, BSPVERSION);
	EXPECT_EQ(h.lumps[0].fileofs, 0x07060504);
	EXPECT_EQ(h.lumps[0].filelen, 0x0B0A0908);
	EXPECT_EQ(h.lumps[LUMP_TEXTURES].fileofs, static_cast<std::int32_t>(0xFF1615F0u));
	EXPECT_EQ(h.lumps[14].filelen, 0x7B7A7978);
	std::vector<unsigned char> back(DHEADER_SIZE);
	encode_dheader(h, back.data());
	EXPECT_EQ(back, raw);
}

TEST(Records, TextureLumpHeadAndMiptexFields)
{
	// Count 2, then offsets 0x10 and -1.
	const unsigned char head[] = {2, 0, 0, 0, 0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
	EXPECT_EQ(load_le32s(head), 2);
	EXPECT_EQ(miptex_dataofs(head, 0), 0x10);
	EXPECT_EQ(miptex_dataofs(head, 1), MIPTEX_MISSING);

	auto raw = counting_bytes(MIPTEX_SIZE, 0x41);
	raw[19] = 0x80; // width above 2^31 stays unsigned
	miptex_t m;
	decode_miptex(raw.data(), m);
	EXPECT_EQ(std::memcmp(m.name, "ABCDEFGHIJKLMNOP", 16), 0);
	EXPECT_EQ(m.width, 0x80535251u);
	EXPECT_EQ(m.height, 0x58575655u);
	EXPECT_EQ(m.offsets[0], 0x5C5B5A59u);
	EXPECT_EQ(m.offsets[3], 0x68676665u);
	std::vector<unsigned char> back(MIPTEX_SIZE);
	encode_miptex(m, back.data());
	EXPECT_EQ(back, raw);
}

TEST(Records, PackageRecordsDecodeLittleEndianAndRoundTrip)
{
	const unsigned char header[] = {'P', 'A', 'C', 'K', 0x0C, 0, 0, 0, 0x40, 0x01, 0, 0x80};
	EXPECT_EQ(load_le32(header), PAK_SIGNATURE);
	packheader_t h;
	decode_packheader(header, h);
	EXPECT_EQ(std::memcmp(h.id, "PACK", 4), 0);
	EXPECT_EQ(h.dirofs, 12);
	EXPECT_EQ(h.dirlen, static_cast<std::int32_t>(0x80000140u));
	unsigned char hback[PACKHEADER_SIZE];
	encode_packheader(h, hback);
	EXPECT_EQ(std::memcmp(hback, header, sizeof header), 0);

	auto raw = counting_bytes(PACKFILE_SIZE, 0x20);
	packfile_t e;
	decode_packfile(raw.data(), e);
	EXPECT_EQ(static_cast<unsigned char>(e.name[55]), 0x57);
	EXPECT_EQ(e.filepos, 0x5B5A5958);
	EXPECT_EQ(e.filelen, 0x5F5E5D5C);
	std::vector<unsigned char> back(PACKFILE_SIZE);
	encode_packfile(e, back.data());
	EXPECT_EQ(back, raw);
}
