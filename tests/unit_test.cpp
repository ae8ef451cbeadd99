// Unit tests of the small pieces, one table per concern: the little-endian
// codecs of every on-disk record (with expected field values written out as
// numbers, so that a host that got the byte order or the field layout wrong
// fails here before any end-to-end test runs), name classification,
// texture-name padding, table sizes, the yes/no question, the positioned
// stream and the signature test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "common/cleaning.h"
#include "common/classify.h"
#include "common/dispatch.h"
#include "common/mapread.h"
#include "common/records.h"
#include "common/stream.h"
#include "common/stream_memory.h"
#include "common/writer.h"
#include "mipwash/mipwash.h"

#include "answer_rows.h"
#include "builder.h"
#include "classification_rows.h"
#include "harness.h"
#include "inprocess.h"
#include "padding_rows.h"
#include "reference.h"

namespace {

// Bytes first, first + 1, ... so that every field has a distinct, asymmetric
// value.
std::vector<unsigned char> counting_bytes(std::size_t n, unsigned char first = 0)
{
	std::vector<unsigned char> b(n);
	// The byte at offset k holds first + k, so an expected value can be worked out from a field's
	// offset: with first 0, the field at 4 reads 0x07060504.
	for (std::size_t i = 0; i < n; i++)
		b[i] = static_cast<unsigned char>(first + i);
	return b;
}

} // namespace

// ---- records -----------------------------------------------------------------

TEST(Records, LittleEndianWhateverTheHost)
{
	// These are the letters P, A, C, K in file order. A load in the wrong byte order would give
	// another number than the constant.
	const unsigned char b[4] = {0x50, 0x41, 0x43, 0x4B};
	EXPECT_EQ(load_le32(b), PAK_SIGNATURE);
	const unsigned char neg[4] = {0xFF, 0xFF, 0xFF, 0xFF};
	EXPECT_EQ(load_le32s(neg), -1);
	unsigned char out[4];
	// -2 is 0xFFFFFFFE, so its low byte 0xFE must come first. The outer bytes of each store are
	// enough to tell the two byte orders apart.
	store_le32s(out, -2);
	EXPECT_EQ(out[0], 0xFE);
	EXPECT_EQ(out[3], 0xFF);
	store_le32(out, 0x01020304);
	EXPECT_EQ(out[0], 0x04);
	EXPECT_EQ(out[3], 0x01);
}

TEST(Records, MapHeaderFieldsAtTheirBytes)
{
	auto raw = counting_bytes(DHEADER_SIZE);
	// The counting bytes would give an arbitrary version, so the first four are replaced by 29;
	// the rest keep their offset as their value.
	store_le32s(raw.data(), 29);
	// Bytes 20 to 23 become F0 15 16 FF, which read as 0xFF1615F0: a negative offset whose sign
	// must survive both directions.
	raw[20] = 0xF0; // lumps[2].fileofs with its top bit set
	raw[23] = 0xFF;
	dheader_t h;
	decode_dheader(raw.data(), h);
	EXPECT_EQ(h.version, BSPVERSION);
	EXPECT_EQ(h.lumps[0].fileofs, 0x07060504);
	EXPECT_EQ(h.lumps[0].filelen, 0x0B0A0908);
	EXPECT_EQ(h.lumps[LUMP_TEXTURES].fileofs, static_cast<std::int32_t>(0xFF1615F0u));
	// The last field starts at 4 + 14 * 8 + 4 = 120 and ends the 124-byte header, so a shift
	// anywhere in the layout would show here.
	EXPECT_EQ(h.lumps[14].filelen, 0x7B7A7978);
	std::vector<unsigned char> back(DHEADER_SIZE);
	encode_dheader(h, back.data());
	// Comparing all the bytes also covers the lumps that have no expectation of their own.
	EXPECT_EQ(back, raw);

	store_le32s(raw.data() + 20, -7);
	decode_dheader(raw.data(), h);
	EXPECT_EQ(h.lumps[LUMP_TEXTURES].fileofs, -7);
	encode_dheader(h, back.data());
	EXPECT_EQ(back, raw);
}

TEST(Records, TextureLumpHeadAndMiptexFields)
{
	// Count 3, then offsets -1, -2 and 16.
	const unsigned char lump[] = {3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
	                              0xFE, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0};
	EXPECT_EQ(load_le32s(lump), 3);
	// Entry i is word i + 1 of the lump, since word 0 is the count. Only -1 equals the missing
	// mark; -2 comes back as an ordinary offset.
	EXPECT_EQ(miptex_dataofs(lump, 0), MIPTEX_MISSING);
	EXPECT_EQ(miptex_dataofs(lump, 1), -2);
	EXPECT_EQ(miptex_dataofs(lump, 2), 16);

	// Starting at 0x41 makes the 16 name bytes the letters A to P, with no zero among them. The
	// width follows at offset 16 as 51 52 53 80, which gives 0x80535251.
	auto raw = counting_bytes(MIPTEX_SIZE, 0x41);
	raw[19] = 0x80; // width above 2^31 stays unsigned
	miptex_t m;
	decode_miptex(raw.data(), m);
	EXPECT_EQ(std::memcmp(m.name, "ABCDEFGHIJKLMNOP", 16), 0);
	EXPECT_EQ(m.width, 0x80535251u);
	EXPECT_EQ(m.height, 0x58575655u);
	EXPECT_EQ(m.offsets[0], 0x5C5B5A59u);
	// The last offset lies at 36, where the bytes are 65 to 68, and closes the 40-byte record.
	EXPECT_EQ(m.offsets[3], 0x68676665u);
	std::vector<unsigned char> back(MIPTEX_SIZE);
	encode_miptex(m, back.data());
	EXPECT_EQ(back, raw);
}

TEST(Records, PackageRecordsDecodeLittleEndianAndRoundTrip)
{
	// direntries is the length taken as unsigned and divided by the 64-byte entry: 0x80000140 / 64
	// = 0x02000005. A signed division would give a negative count.
	struct {
		unsigned char raw[PACKHEADER_SIZE];
		std::int32_t dirofs, dirlen;
		std::uint32_t direntries;
	} headers[] = {
		{{'P', 'A', 'C', 'K', 0x0C, 0, 0, 0, 0x40, 0x01, 0, 0x80}, 12,
		 static_cast<std::int32_t>(0x80000140u), 0x02000005u},
		{{'P', 'A', 'C', 'K', 0x0C, 0, 0, 0, 0, 0, 0, 0x80}, 12, INT32_MIN, 0x02000000u},
	};
	for (const auto& c : headers) {
		EXPECT_EQ(load_le32(c.raw), PAK_SIGNATURE);
		packheader_t h;
		decode_packheader(c.raw, h);
		EXPECT_EQ(std::memcmp(h.id, "PACK", 4), 0);
		EXPECT_EQ(h.dirofs, c.dirofs);
		EXPECT_EQ(h.dirlen, c.dirlen);
		EXPECT_EQ(static_cast<std::uint32_t>(h.dirlen) / PACKFILE_SIZE, c.direntries);
		unsigned char back[PACKHEADER_SIZE];
		encode_packheader(h, back);
		EXPECT_EQ(std::memcmp(back, c.raw, sizeof back), 0);
	}

	// Names of 56 bytes without a zero byte: counting bytes, and letters.
	auto counting = counting_bytes(PACKFILE_SIZE, 0x20);
	std::vector<unsigned char> letters(PACKFILE_SIZE);
	for (std::size_t i = 0; i < letters.size(); i++)
		letters[i] = static_cast<unsigned char>('a' + i % 26);
	// The name takes bytes 0 to 55, so the two numbers go over the letters at 56 and 60.
	store_le32s(letters.data() + 56, 400);
	store_le32s(letters.data() + 60, -1);
	struct {
		std::vector<unsigned char> raw;
		unsigned char last_name_byte;
		// For the counting bytes the last name byte is 0x20 + 55 = 0x57 and filepos starts with
		// 0x58, so a name field one byte too long or too short would be noticed.
		std::int32_t filepos, filelen;
	} entries[] = {
		{counting, 0x57, 0x5B5A5958, 0x5F5E5D5C},
		{letters, 'a' + 55 % 26, 400, -1},
	};
	for (const auto& c : entries) {
		packfile_t e;
		decode_packfile(c.raw.data(), e);
		// With no zero byte to stop at, the length must end at the field's size and not run on
		// into filepos.
		EXPECT_EQ(field_name_length(e.name, sizeof e.name), 56u);
		EXPECT_EQ(static_cast<unsigned char>(e.name[55]), c.last_name_byte);
		EXPECT_EQ(e.filepos, c.filepos);
		EXPECT_EQ(e.filelen, c.filelen);
		std::vector<unsigned char> back(PACKFILE_SIZE);
		encode_packfile(e, back.data());
		EXPECT_EQ(back, c.raw);
	}
}

TEST(Records, FieldNameLength)
{
	// The size bounds the search: a zero inside it ends the name, and a field filled to its last
	// byte counts whole.
	EXPECT_EQ(field_name_length("abc\0def", 7), 3u);
	EXPECT_EQ(field_name_length("\0abc", 4), 0u);
	EXPECT_EQ(field_name_length("abcdefgh", 8), 8u);
}

// ---- classification ------------------------------------------------------------

TEST(Extension, Classes)
{
	for (const classification_rows::file_name& c : classification_rows::file_names) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(chk_extension(c.path), c.kind);
		// The reference that other tests walk packages with.
		EXPECT_EQ(reference::is_map_name(c.path), c.kind == FILEFORMAT_BSP) << "the reference";
	}
	// A fixed field is classified only within its bytes.
	const char field[8] = {'a', '.', 'b', 's', 'p', '.', 't', 'x'};
	EXPECT_EQ(chk_extension(std::string_view(field, 5)), FILEFORMAT_BSP);
	EXPECT_EQ(chk_extension(std::string_view(field, 8)), FILEFORMAT_NONE);
}

// ---- texture-name padding --------------------------------------------------------

TEST(Padding, Table)
{
	for (const padding_rows::name_field& c : padding_rows::name_fields) {
		SCOPED_TRACE(c.name);
		char name[MIPTEX_NAME_SIZE];
		std::memcpy(name, c.before.data(), sizeof name);
		pad_name_field(name);
		EXPECT_EQ(std::string(name, sizeof name), c.after);
		pad_name_field(name);
		EXPECT_EQ(std::string(name, sizeof name), c.after) << "padding twice changed it";
		// The reference that other tests compute expected files with.
		unsigned char field[MIPTEX_NAME_SIZE];
		std::memcpy(field, c.before.data(), sizeof field);
		reference::pad_name(field);
		EXPECT_EQ(std::string(field, field + sizeof field), c.after) << "the reference";
	}
}

// ---- table sizes that cannot wrap -----------------------------------------

TEST(Allocation, RefusedSizes)
{
	// Zero and negative counts are refused as they stand; converted to an unsigned size, -1 would
	// become an enormous request. 0x100000000 is one byte more than 32 bits can express.
	EXPECT_EQ(allocate_table<unsigned char>(0), nullptr);
	EXPECT_EQ(allocate_table<unsigned char>(-1), nullptr);
	EXPECT_EQ(allocate_table<unsigned char>(INT64_MIN), nullptr);
	EXPECT_EQ(allocate_table<unsigned char>(0x100000000LL), nullptr);
	EXPECT_EQ(allocate_table<miptex_t>(0), nullptr);
	// At the boundary below, 40 * 107374183 is 4294967320, which would wrap in 32 bits to 24, less
	// than a single record.
	EXPECT_EQ(allocate_table<miptex_t>(-5), nullptr);
	// 40 * 107374183 is the first header table above 2^32 - 1 bytes.
	EXPECT_EQ(allocate_table<miptex_t>(107374183), nullptr);
	// This is the largest count that a signed 32-bit field can hold.
	EXPECT_EQ(allocate_table<miptex_t>(INT32_MAX), nullptr);
	// The offset table holds nummiptex + 1 words: 1073741823 of them are the
	// last that stay within 2^32 - 1 bytes.
	EXPECT_EQ(allocate_table<std::int32_t>(1073741824), nullptr);
	EXPECT_EQ(allocate_table<std::int32_t>(0), nullptr);
	EXPECT_NE(allocate_table<unsigned char>(1), nullptr);
	EXPECT_NE(allocate_table<miptex_t>(1), nullptr);
}

// On a 32-bit host no object exceeds PTRDIFF_MAX bytes, and array new answers
// a larger request with an exception, which ends the programs: such tables
// are refused before they are asked for. The offset table of the count
// 0x3FFFFFFE (0xFFFFFFFC bytes) is one.
TEST(Allocation, RefusedAboveTheLargestObjectOfTheHost)
{
	// The host's pointer size decides this at compile time: where PTRDIFF_MAX has 64 bits the
	// limit on buffers is always the lower one, and there is nothing to test.
	if constexpr (PTRDIFF_MAX >= MAX_BUFFER_BYTES) {
		GTEST_SKIP() << "every table up to 2^32 - 1 bytes can be asked for on this host";
	} else {
		// A count that is known at run time only, as one read from a file is.
		const auto at_run_time = [](std::int64_t count) {
			// Reading through a volatile keeps the compiler from treating the count as a constant.
			volatile std::int64_t v = count;
			return static_cast<std::int64_t>(v);
		};
		// 2^31 bytes is one more than a 32-bit PTRDIFF_MAX, yet within 2^32 - 1, so the general
		// limit alone would let it through.
		EXPECT_EQ(allocate_table<unsigned char>(at_run_time(0x80000000LL)), nullptr);
		EXPECT_EQ(allocate_table<unsigned char>(at_run_time(0xFFFFFFFFLL)), nullptr);
		// 0x3FFFFFFF words of 4 bytes are the 0xFFFFFFFC bytes named above: the count plus one.
		EXPECT_EQ(allocate_table<std::int32_t>(at_run_time(0x3FFFFFFF)), nullptr);
		EXPECT_EQ(allocate_table<std::int32_t>(at_run_time(0x20000000)), nullptr); // 2 GiB
		// 40 bytes each: 2^31 + 32.
		EXPECT_EQ(allocate_table<miptex_t>(at_run_time(53687092)), nullptr);
	}
}

// ---- the yes/no question -----------------------------------------------------

TEST(Confirm, FirstYOrNDecides)
{
	for (const answer_rows::answer& c : answer_rows::answers) {
		SCOPED_TRACE(c.name);
		mipwash::text_answers in(c.input);
		memory_writer out;
		const int answer = mipwash::confirm("Go?", in, out);
		EXPECT_EQ(out.text, std::string("Go? [Y/N] ") + (c.end_of_input ? "\n" : ""));
		EXPECT_EQ(answer, c.yes ? 1 : 0);
		EXPECT_EQ(std::string(in.rest()), c.rest) << "read beyond the answer, or short of it";
	}
}

// ---- the positioned stream and the signature test -----------------------------

namespace {

struct temp_file {
	// The folder is declared before the path because members are initialised in that order, and
	// the path is built from it.
	harness::scratch_dir dir;
	std::string path;
	explicit temp_file(const std::string& content, const std::string& name = "f.bin")
	    : path(dir.path(name))
	{
		fixture::write_file(path, fixture::bytes(content.begin(), content.end()));
	}
	std::string content() const
	{
		// The file is read afresh by its name, independently of any stream under test, so it shows
		// what really reached the disk.
		const auto b = fixture::read_file(path);
		return std::string(b.begin(), b.end());
	}
};

} // namespace

TEST(Stream, OpenCauses)
{
	harness::scratch_dir dir;
	// A missing folder, an empty path and a name of over 5000 characters all count as not found.
	// The scratch folder itself exists but cannot be opened as a file for writing, which gives
	// denied.
	struct {
		std::string path;
		open_mode mode;
		open_result result;
	} cases[] = {
		{dir.path("absent.bsp"), open_mode::read_write, open_result::not_found},
		{dir.path("missing"), open_mode::read, open_result::not_found},
		{dir.path("no/such/dir.bsp"), open_mode::read, open_result::not_found},
		{"", open_mode::read_write, open_result::not_found},
		{dir.root(), open_mode::read_write, open_result::denied},
		{dir.path("x") + std::string(5000, 'x'), open_mode::read, open_result::not_found},
	};
	for (const auto& c : cases) {
		stream s;
		// Only the start of the path goes into the failure message, as one of them is thousands of
		// characters long.
		EXPECT_EQ(stream_open(s, c.path.c_str(), c.mode), c.result) << c.path.substr(0, 200);
	}
}

TEST(Stream, WholeRecordsOnlyAndNoEmptyTransfers)
{
	temp_file f("0123456789");
	stream s;
	ASSERT_EQ(stream_open(s, f.path.c_str(), open_mode::read_write), open_result::ok);
	char buf[16] = {};
	EXPECT_FALSE(stream_read_at(s, 0, buf, 0)) << "a read of 0 bytes never counts as done";
	EXPECT_FALSE(stream_write_at(s, 0, buf, 0));
	EXPECT_FALSE(stream_write_at(s, -1, buf, 1)) << "a negative position never counts as done";
	EXPECT_FALSE(s.written);
	EXPECT_FALSE(stream_read_at(s, -1, buf, 1));
	EXPECT_TRUE(stream_read_at(s, 6, buf, 4));
	EXPECT_EQ(std::string(buf, 4), "6789");
	EXPECT_TRUE(stream_read_at(s, 0, buf, 2)) << "each transfer stands where it says";
	EXPECT_EQ(std::string(buf, 2), "01");
	EXPECT_FALSE(stream_read_at(s, 8, buf, 4)) << "a short read counts as not done";
	EXPECT_FALSE(stream_read_at(s, 100, buf, 1)) << "nothing to read beyond the end";
	EXPECT_TRUE(stream_close(s));
	EXPECT_EQ(f.content(), "0123456789");

	ASSERT_EQ(stream_open(s, f.path.c_str(), open_mode::read_write), open_result::ok);
	EXPECT_TRUE(stream_write_at(s, 2, "ab", 2));
	EXPECT_TRUE(stream_close(s));
	EXPECT_EQ(f.content(), "01ab456789");
}

TEST(Stream, ReadOnlyStreamRefusesWrites)
{
	temp_file f("0123456789");
	stream s;
	ASSERT_EQ(stream_open(s, f.path.c_str(), open_mode::read), open_result::ok);
	EXPECT_FALSE(stream_write_at(s, 0, "ab", 2));
	stream_close(s);
	EXPECT_EQ(f.content(), "0123456789");
}

TEST(Signature, ChkFileformat)
{
	for (const classification_rows::signature& c : classification_rows::signatures) {
		SCOPED_TRACE(c.name);
		// The four bytes are read at the position given, wherever the
		// content lies in the file.
		for (const std::string& before : {std::string(), std::string("xyz")}) {
			temp_file f(before + c.content);
			stream s;
			ASSERT_EQ(stream_open(s, f.path.c_str(), open_mode::read), open_result::ok);
			bool short_read = !c.short_read;
			testing::internal::CaptureStdout();
			EXPECT_EQ(chk_fileformat(s, static_cast<std::int64_t>(before.size()), c.kind, short_read),
			          c.result);
			EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the caller reports";
			EXPECT_EQ(short_read, c.short_read);
			EXPECT_TRUE(stream_close(s));
		}
	}
}

// ---- where a texture's picture lies --------------------------------------------

namespace {

// A map's bytes as the file m.bsp in memory, open for reading and read by
// read_map with the versions given; closed at the end.
struct map_in_memory {
	memory_files files;
	stream data;
	map_textures read;

	map_in_memory(const fixture::bytes& bytes, map_versions versions)
	{
		files.add("m.bsp", bytes);
		EXPECT_EQ(files.open(data, "m.bsp", open_mode::read), open_result::ok);
		read = read_map(data, 0, versions);
	}
	~map_in_memory() { (void)stream_close(data); }
	map_in_memory(const map_in_memory&) = delete;
	map_in_memory& operator=(const map_in_memory&) = delete;
};

} // namespace

// Each present texture of a map read whole: mip level 0 of stored pixels,
// or why it cannot be drawn, for each of the reasons in the order they are
// told; a missing entry between them keeps its index.
TEST(Picture, PlaceOrWhyNot)
{
	std::vector<fixture::texture> t(6);
	for (fixture::texture& x : t) {
		x.width = 16;
		x.height = 8;
		x.mips = fixture::bytes(fixture::mip_size(16, 8), 7);
	}
	t[3].missing = true;
	fixture::map m = fixture::make_map(t);
	fixture::put(m.data, m.header_pos[1] + 24, 0);    // its pixels stored elsewhere
	fixture::put(m.data, m.header_pos[2] + 20, 4097); // its height
	// Texture 4 points its pixels at the file's first byte, before the lump;
	// texture 5 lies last, and the file ends inside its level 0, in a lump
	// that the map header says is longer.
	fixture::put(m.data, m.header_pos[4] + 24, -m.header_pos[4]);
	m.data.resize(static_cast<std::size_t>(m.header_pos[5]) + MIPTEX_SIZE + 100);
	fixture::put_le32(m.data, fixture::lump_len_field(2), 0x100000);

	const map_in_memory file(m.data, only_version_29);
	const map_textures& read = file.read;
	ASSERT_FALSE(read.failed);
	const std::int64_t size = static_cast<std::int64_t>(m.data.size());
	const struct {
		std::int32_t entry;
		picture_fault fault;
	} rows[] = {
		{0, picture_fault::none},         {1, picture_fault::not_stored},
		{2, picture_fault::bad_size},     {4, picture_fault::outside_lump},
		{5, picture_fault::beyond_file},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE("entry " + std::to_string(r.entry));
		ASSERT_FALSE(read.missing(r.entry));
		EXPECT_EQ(picture_of(read, r.entry, size).fault, r.fault);
	}
	EXPECT_TRUE(read.missing(3));
	EXPECT_EQ(picture_of(read, 0, size).pos, m.header_pos[0] + static_cast<std::int64_t>(MIPTEX_SIZE));
	// A file whose length cannot be told is not held to it.
	EXPECT_EQ(picture_of(read, 5, -1).fault, picture_fault::none);
}

// A texture whose first mip offset is 0 is found elsewhere by the engine: in
// a version-30 map, in an external texture file.
TEST(Picture, NotStoredByVersion)
{
	std::vector<fixture::texture> t(1);
	t[0].width = 16;
	t[0].height = 8;
	const struct {
		std::int32_t version;
		picture_fault fault;
	} rows[] = {
		{BSPVERSION, picture_fault::not_stored},
		{HL_BSPVERSION, picture_fault::external},
		{BSP2_VERSION, picture_fault::not_stored},
		{BSP2RMQ_VERSION, picture_fault::not_stored},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE("version " + std::to_string(r.version));
		fixture::map m = fixture::make_map(t, {.version = r.version});
		fixture::put(m.data, m.header_pos[0] + 24, 0);
		const map_in_memory file(m.data, served_versions);
		ASSERT_FALSE(file.read.failed);
		EXPECT_EQ(picture_of(file.read, 0, static_cast<std::int64_t>(m.data.size())).fault, r.fault);
	}
}

// A version-30 texture's own palette: its count right after mip level 3,
// then 768 bytes, each part held to the texture lump and the file (in 64-bit
// arithmetic: a mip offset near 2^32 does not wrap back into the lump), and
// the count to 256.
TEST(Picture, OwnPaletteOrWhyNot)
{
	// 16 x 8: mip levels of 128, 32, 8 and 2 bytes, then the count and the
	// colours, as a compiler of version-30 maps stores them.
	constexpr std::int64_t levels = 170;
	std::vector<fixture::texture> t(5);
	for (fixture::texture& x : t) {
		x.width = 16;
		x.height = 8;
		x.pixel_bytes = static_cast<std::size_t>(levels) + OWN_PALETTE_COUNT_SIZE + OWN_PALETTE_SIZE;
	}
	t[2].missing = true;
	fixture::map m = fixture::make_map(t, {.version = HL_BSPVERSION});
	for (const std::int64_t at : m.header_pos) {
		if (at < 0)
			continue;
		const std::int64_t offsets[] = {40, 168, 200, 208};
		for (std::int64_t k = 0; k < 4; k++)
			fixture::put(m.data, at + 24 + 4 * k, offsets[k]);
		m.data[static_cast<std::size_t>(at + 40 + levels)] = 0;
		m.data[static_cast<std::size_t>(at + 40 + levels + 1)] = 1;
	}
	m.data[static_cast<std::size_t>(m.header_pos[1] + 40 + levels)] = 0xFF; // 511 colours
	fixture::put(m.data, m.header_pos[3] + 36, 0xFFFFFFFF);                 // 32 bits would wrap to its header
	const std::int64_t last = m.header_pos[4];
	const auto palette_at = [&](std::int64_t header) { return header + 40 + levels + 2; };

	// The map as given, its lump ending where, and its file cut at.
	const auto run = [&](std::int32_t lump_len, std::size_t cut, std::int32_t entry, std::int64_t told) {
		fixture::bytes b = fixture::prefix(m.data, cut);
		fixture::put_le32(b, fixture::lump_len_field(2), fixture::u32(lump_len));
		map_in_memory file(b, served_versions);
		EXPECT_FALSE(file.read.failed);
		return file.read.failed ? palette_place{} : palette_of(file.data, file.read, entry, told);
	};
	const std::size_t whole = m.data.size();
	const std::int32_t lump_len = static_cast<std::int32_t>(static_cast<std::int64_t>(whole) - m.lump_start);
	const std::int32_t large = 0x100000;
	const std::size_t in_colours = static_cast<std::size_t>(palette_at(last) + 100);
	const std::size_t in_count = static_cast<std::size_t>(palette_at(last) - 1);
	const std::int32_t short_lump = static_cast<std::int32_t>(palette_at(last) + 767 - m.lump_start);
	const std::int64_t unknown = -1;
	const struct {
		const char* what;
		std::int32_t lump_len;
		std::size_t cut;
		std::int32_t entry;
		bool told; // the file's length is given
		palette_fault fault;
	} rows[] = {
		{"stored", lump_len, whole, 0, true, palette_fault::none},
		{"the last, stored", lump_len, whole, 4, true, palette_fault::none},
		{"a count of 511", lump_len, whole, 1, true, palette_fault::bad_count},
		{"mip level 3 near 2^32", lump_len, whole, 3, true, palette_fault::outside_lump},
		{"colours past the lump", short_lump, whole, 4, true, palette_fault::outside_lump},
		{"count past the lump", static_cast<std::int32_t>(palette_at(last) - 1 - m.lump_start), whole, 4, true,
		 palette_fault::outside_lump},
		{"colours past the file", large, in_colours, 4, true, palette_fault::beyond_file},
		{"colours past a file of unknown length", large, in_colours, 4, false, palette_fault::none},
		{"count past the file", large, in_count, 4, true, palette_fault::beyond_file},
		{"count past a file of unknown length", large, in_count, 4, false, palette_fault::unreadable},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.what);
		const palette_place p = run(r.lump_len, r.cut, r.entry, r.told ? static_cast<std::int64_t>(r.cut) : unknown);
		EXPECT_EQ(p.fault, r.fault);
		if (r.fault == palette_fault::none) {
			EXPECT_EQ(p.pos, palette_at(m.header_pos[static_cast<std::size_t>(r.entry)]));
		}
	}
}
