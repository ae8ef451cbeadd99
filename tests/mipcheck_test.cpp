// The checker: MD4 against the vectors of RFC 1320 and the escape of name
// fields as units; its whole output and exit status as rows of the
// in-process tables, over maps and packages built in memory, with the
// expected checksums computed by check_report.h from the bytes (and, after
// cleaning, from the bytes padded there); the property of prediction.h, that
// what it predicts is what it prints once mipwash has run, over the fuzz
// seeds, the rows' files and the real files; and the few things that only
// the built program shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/records.h"
#include "fuzz/fuzz_input.h"
#include "mipcheck/md4.h"
#include "mipcheck/mipcheck.h"

#include "builder.h"
#include "check_report.h"
#include "harness.h"
#include "inprocess.h"
#include "listing.h"
#include "prediction.h"
#include "realdata.h"

namespace {

namespace fs = std::filesystem;
using fixture::bytes;
using inprocess::outcome;
using inprocess::row;
using mipcheck::checksums;

std::string hex(const unsigned char* p, std::size_t n)
{
	static const char digits[] = "0123456789abcdef";
	std::string s;
	for (std::size_t i = 0; i < n; i++) {
		s += digits[p[i] >> 4];
		s += digits[p[i] & 15];
	}
	return s;
}

std::string md4_hex(const std::string& message)
{
	mipcheck::md4 h;
	h.update(reinterpret_cast<const unsigned char*>(message.data()), message.size());
	unsigned char d[16];
	h.finish(d);
	return hex(d, 16);
}

// A name field from a literal that may hold zero bytes, padded with zeros.
template <std::size_t N>
std::string raw16(const char (&text)[N])
{
	static_assert(N - 1 <= 16, "a texture name field holds 16 bytes");
	return fixture::name16(std::string(text, N - 1));
}

// ---- units -------------------------------------------------------------------

TEST(Md4, VectorsOfRfc1320)
{
	const struct {
		const char* message;
		const char* digest;
	} vectors[] = {
		{"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
		{"a", "bde52cb31de33e46245e05fbdbd6fb24"},
		{"abc", "a448017aaf21d8525fc10ae87aa6729d"},
		{"message digest", "d9130a8164549fe818874806e1c7014b"},
		{"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
		{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
		 "043f8582f241db351ce627e153e7f0e4"},
		{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
		 "e33b4ddc9c38f2199c3e7b164fcc0536"},
	};
	for (const auto& v : vectors)
		EXPECT_EQ(md4_hex(v.message), v.digest) << '"' << v.message << '"';
}

// Lengths around the block of 64 bytes and the 56 bytes after which the
// length no longer fits the last block; each fed whole and in uneven pieces.
TEST(Md4, PiecesGiveTheDigestOfTheWhole)
{
	for (std::size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
		std::string message;
		for (std::size_t i = 0; i < n; i++)
			message += static_cast<char>(i * 37 + 11);
		const std::string whole = md4_hex(message);
		for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
			mipcheck::md4 h;
			for (std::size_t at = 0; at < n; at += piece)
				h.update(reinterpret_cast<const unsigned char*>(message.data()) + at,
				         std::min(piece, n - at));
			unsigned char d[16];
			h.finish(d);
			EXPECT_EQ(hex(d, 16), whole) << n << " bytes in pieces of " << piece;
		}
	}
}

TEST(Md4, BlockChecksumReadsTheDigestAsLittleEndianWords)
{
	const unsigned char d[16] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40,
	                             0x00, 0x00, 0x00, 0x80, 0xff, 0x00, 0x00, 0x00};
	EXPECT_EQ(mipcheck::block_checksum(d), 0x04030201u ^ 0x40302010u ^ 0x80000000u ^ 0xffu);
}

TEST(Escape, EveryClassOfByte)
{
	const struct {
		std::string field;
		const char* shown;
	} rows[] = {
		{"plain name 0-9~", "plain name 0-9~"},
		{std::string("\0" "7", 2), "\\07"}, // a digit after \0 is a digit
		{"\\", "\\\\"},
		{"\"", "\\\""},
		{"\x01\x09\x0a\x1b\x1f", "\\x01\\x09\\x0a\\x1b\\x1f"},
		{" ", " "},
		{"\x7f", "\\x7f"},
		{"\x80\xab\xcd\xff", "\\x80\\xab\\xcd\\xff"},
	};
	for (const auto& r : rows) {
		std::string out;
		mipcheck::append_escaped(out, r.field.data(), r.field.size());
		EXPECT_EQ(out, r.shown);
	}
}

TEST(Escape, ChangeLines)
{
	const struct {
		std::string field;
		const char* line;
	} rows[] = {
		{raw16("wall1\0garbage!!X"), "\"wall1\\0garbage!!X\" becomes \"wall1\"\n"},
		{raw16("ABCDEFGHIJKLMNOP"), "\"ABCDEFGHIJKLMNOP\" becomes \"ABCDEFGHIJKLMNO\"\n"},
		// Shown up to the last byte that is not zero.
		{raw16("stone\0rs\\Michel\0"), "\"stone\\0rs\\\\Michel\" becomes \"stone\"\n"},
		{raw16("\0junk\0\0\0\0\0\0\0\0\0\0\0"), "\"\\0junk\" becomes \"\"\n"},
		{raw16("abc\0\0\0\0\0\0\0\0\0\0\0\0Z"), "\"abc\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0Z\" becomes \"abc\"\n"},
		// Nothing to change: no line.
		{raw16("wall1\0\0\0\0\0\0\0\0\0\0\0"), ""},
		{raw16("ABCDEFGHIJKLMNO\0"), ""},
		{raw16("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"), ""},
	};
	for (const auto& r : rows) {
		char field[16];
		std::memcpy(field, r.field.data(), 16);
		EXPECT_EQ(mipcheck::change_line(field), r.line) << r.line;
	}
}

// ---- files and their reports ----------------------------------------------------

using check_report::after_line;
using check_report::clean_line;
using check_report::first_line;
using check_report::padded;
using check_report::shifted;
using check_report::stopped_line;
using check_report::unknown_line;
using check_report::version_line;
using check_report::wash_error_line;

// The checksums of the map whose first byte is at start.
checksums reference(const bytes& f, std::size_t start = 0)
{
	return check_report::checksums_of(f, static_cast<std::int64_t>(start));
}

bytes filled(std::size_t n, unsigned char seed)
{
	bytes b(n);
	for (std::size_t i = 0; i < n; i++)
		b[i] = static_cast<unsigned char>(seed + i * 13);
	return b;
}

// A map whose lumps 0 to 14 but the textures each hold bytes of their own,
// stored after the texture lump.
fixture::map lumpy_map(const std::vector<fixture::texture>& textures, std::size_t gap = 0,
                       std::int32_t version = BSPVERSION)
{
	fixture::map_options opt;
	opt.version = version;
	opt.lump_gap = gap;
	opt.tail = 5;
	std::vector<fixture::lump> lumps;
	for (int i = 0; i < 15; i++)
		if (i != 2)
			lumps.push_back({i, filled(20 + 3 * static_cast<std::size_t>(i), static_cast<unsigned char>(i))});
	return fixture::make_map(textures, opt, lumps);
}

const std::vector<fixture::texture> clean_textures = {{"wall", 64, 32}, {"floor", 128, 16, false, 24}};
const std::vector<fixture::texture> dirty_textures = {
	{raw16("stone\0rs\\Michel\0"), 64, 64, false, 40},
	{"sky4", 256, 128},
	{"gone", 1, 1, true},
	{raw16("ABCDEFGHIJKLMNOP"), 16, 16},
	{raw16("\0junk\0\0\0\0\0\0\0\0\0\0\0"), 8, 8},
};
const std::string dirty_changes = "\"stone\\0rs\\\\Michel\" becomes \"stone\"\n"
                                  "\"ABCDEFGHIJKLMNOP\" becomes \"ABCDEFGHIJKLMNO\"\n"
                                  "\"\\0junk\" becomes \"\"\n";

fixture::map dirty_map()
{
	return lumpy_map(dirty_textures, 12);
}

// ---- rows over files in memory ---------------------------------------------------

// A row for the checker alone: the file under its name, and all that it
// must print after the "*** Processing" line and exit with.
row checked(std::string name, std::string path, bytes data, std::string body, int status,
            bool terminal = false)
{
	return {.name = std::move(name), .path = std::move(path), .data = std::move(data),
	        .terminal = terminal, .check = outcome{std::move(body), status}};
}

void patch(bytes& b, std::size_t pos, std::int32_t v)
{
	fixture::put_le32(b, pos, static_cast<std::uint32_t>(v));
}

// The package with its first two directory entries, at dir, in the other
// order.
bytes entries_swapped(const bytes& b, std::size_t dir)
{
	bytes swapped = b;
	std::swap_ranges(swapped.begin() + static_cast<std::ptrdiff_t>(dir),
	                 swapped.begin() + static_cast<std::ptrdiff_t>(dir + 64),
	                 swapped.begin() + static_cast<std::ptrdiff_t>(dir + 64));
	return swapped;
}

// Offset-table entry i of a built map.
std::size_t table_entry(const fixture::map& m, std::size_t i)
{
	return static_cast<std::size_t>(m.lump_start) + 4 + 4 * i;
}

std::vector<row> map_cases()
{
	std::vector<row> v;
	{
		const fixture::map m = lumpy_map(clean_textures);
		v.push_back(checked("CleanMap", "clean.bsp", m.data, first_line(reference(m.data)) + clean_line, 0));
	}
	{
		const fixture::map m = dirty_map();
		v.push_back(checked("DirtyMap", "dirty.BSP", m.data,
		             first_line(reference(m.data)) + dirty_changes +
		                 after_line(reference(padded(m.data, m.header_pos)), 3, 4),
		             1));
	}
	{
		// Every escape class in one field, and one of 16 bytes.
		const fixture::map m = lumpy_map(
			{{raw16("\\\"\x01\x1f ~\x7f\x80\xff\0" "7x\0\0\0\0"), 1, 1},
			 {raw16("\x1b[2J\x1b]0;pwned!\x07\x7f"), 2, 2}});
		v.push_back(checked("EveryEscapeClass", "esc.bsp", m.data,
		             first_line(reference(m.data)) +
		                 "\"\\\\\\\"\\x01\\x1f ~\\x7f\\x80\\xff\\07x\" becomes "
		                 "\"\\\\\\\"\\x01\\x1f ~\\x7f\\x80\\xff\"\n"
		                 "\"\\x1b[2J\\x1b]0;pwned!\\x07\\x7f\" becomes \"\\x1b[2J\\x1b]0;pwned!\\x07\"\n" +
		                 after_line(reference(padded(m.data, m.header_pos)), 2, 2),
		             1));
	}
	{
		const fixture::map m = lumpy_map({{"a", 1, 1, true}, {"b", 1, 1, true}});
		v.push_back(checked("AllMissing", "missing.bsp", m.data, first_line(reference(m.data)) + clean_line, 0));
	}
	{
		// No entries at all: mipwash's allocation error.
		const fixture::map m = lumpy_map({});
		v.push_back(checked("NoTextureEntries", "empty.bsp", m.data, first_line(reference(m.data)) + wash_error_line, 2));
	}
	{
		const fixture::map m = dirty_map();
		v.push_back(checked("ShortHeader", "short.bsp", bytes(m.data.begin(), m.data.begin() + 100),
		             "Error: couldn't read bsp header\n" + wash_error_line, 2));
		bytes b = m.data;
		patch(b, table_entry(m, 0), 0x00100000);
		v.push_back(checked("HeaderBeyondFile", "far.bsp", b,
		             "Error: couldn't read texture headers\n" + wash_error_line, 2));
	}
	{
		// The versions that a QuakeWorld server loads are checksummed, and
		// mipwash refuses them: no change lines, however dirty the names.
		for (const auto& [name, version, words] : std::initializer_list<std::tuple<const char*, std::int32_t, const char*>>{
		         {"Version30", HL_BSPVERSION, "version 30"},
		         {"VersionBSP2", BSP2_VERSION, "BSP2"},
		         {"Version2PSB", BSP2RMQ_VERSION, "2PSB"}}) {
			const fixture::map m = lumpy_map(dirty_textures, 12, version);
			v.push_back(checked(name, "other.bsp", m.data,
			                    first_line(reference(m.data)) + version_line(words) + wash_error_line, 2));
			if (version != BSP2_VERSION)
				continue;
			// Shorter than its header: not read, as any map.
			v.push_back(checked("BSP2ShortHeader", "short.bsp", fixture::prefix(m.data, 123),
			                    "Error: couldn't read bsp header\n" + wash_error_line, 2));
			// Read whole, but its lumps cannot be hashed.
			bytes b = m.data;
			patch(b, fixture::lump_len_field(14), static_cast<std::int32_t>(fixture::get_le32(b, fixture::lump_len_field(14)) + 1));
			v.push_back(checked("BSP2LumpBeyondTheEnd", "beyond.bsp", b,
			                    "Error: lump 14 reaches beyond the end of the map\n" + version_line(words) + wash_error_line, 2));
			// Its texture lump not read.
			b = m.data;
			patch(b, table_entry(m, 0), 0x00100000);
			v.push_back(checked("BSP2HeaderBeyondFile", "far.bsp", b,
			                    "Error: couldn't read texture headers\n" + version_line(words) + wash_error_line, 2));
		}
		// Any other version is not read.
		for (const auto& [name, version] : std::initializer_list<std::pair<const char*, std::int32_t>>{
		         {"Version28", 28}, {"VersionIBSP", 0x50534249}, {"VersionBSP2InTheTopBytes", 0x53423200}}) {
			const fixture::map m = lumpy_map(dirty_textures, 12, version);
			v.push_back(checked(name, "other.bsp", m.data, "Error: unknown BSP version\n" + wash_error_line, 2));
		}
	}
	{
		// Lumps out of range: the texture lines are still told, the checksums not.
		const fixture::map m = dirty_map();
		const std::string changes = dirty_changes + "after cleaning: 3 of 4 texture headers change\n";
		bytes b = m.data;
		patch(b, fixture::lump_len_field(7), -1);
		v.push_back(checked("LumpNegativeLength", "neg.bsp", b, "Error: lump 7 has a negative length\n" + changes, 2));
		b = m.data;
		patch(b, fixture::lump_ofs_field(3), -8);
		v.push_back(checked("LumpBeforeTheMap", "before.bsp", b, "Error: lump 3 starts before the map\n" + changes, 2));
		b = m.data;
		patch(b, fixture::lump_len_field(14), static_cast<std::int32_t>(fixture::get_le32(b, fixture::lump_len_field(14)) + 1));
		v.push_back(checked("LumpOneByteBeyondTheEnd", "beyond.bsp", b,
		             "Error: lump 14 reaches beyond the end of the map\n" + changes, 2));
		b = m.data;
		patch(b, fixture::lump_ofs_field(9), 0x7FFFFFF0);
		patch(b, fixture::lump_len_field(9), 0x7FFFFFF0);
		v.push_back(checked("LumpFarBeyondTheEnd", "far.bsp", b,
		             "Error: lump 9 reaches beyond the end of the map\n" + changes, 2));
		// Length 0 is empty wherever it points; lump 0 is not looked at.
		b = m.data;
		patch(b, fixture::lump_ofs_field(9), -5);
		patch(b, fixture::lump_len_field(9), 0);
		patch(b, fixture::lump_ofs_field(11), 0x7FFFFFFF);
		patch(b, fixture::lump_len_field(11), 0);
		patch(b, fixture::lump_ofs_field(0), -100);
		patch(b, fixture::lump_len_field(0), 0x7FFFFFFF);
		v.push_back(checked("EmptyLumpsAnywhere", "empty-lumps.bsp", b,
		             first_line(reference(b)) + dirty_changes +
		                 after_line(reference(padded(b, m.header_pos)), 3, 4),
		             1));
	}
	{
		// Two entries naming the same header: each gets a line.
		const fixture::map m = lumpy_map({{raw16("a\0b"), 1, 1}, {"x", 2, 2}});
		bytes b = m.data;
		patch(b, table_entry(m, 1), static_cast<std::int32_t>(m.header_pos[0] - m.lump_start));
		v.push_back(checked("TwoEntriesOneHeader", "twice.bsp", b,
		             first_line(reference(b)) + "\"a\\0b\" becomes \"a\"\n\"a\\0b\" becomes \"a\"\n" +
		                 after_line(reference(padded(b, {m.header_pos[0]})), 2, 2),
		             1));
		// Overlapping headers, and headers over the lump head or beyond the lump.
		b = m.data;
		patch(b, table_entry(m, 1), static_cast<std::int32_t>(m.header_pos[0] - m.lump_start + 20));
		v.push_back(checked("HeadersPartlyOverlap", "overlap.bsp", b, first_line(reference(b)) + unknown_line, 2));
		b = m.data;
		patch(b, table_entry(m, 1), 8);
		v.push_back(checked("HeaderOverTheOffsetTable", "table.bsp", b, first_line(reference(b)) + unknown_line, 2));
		b = m.data;
		patch(b, fixture::lump_len_field(2), static_cast<std::int32_t>(m.header_pos[1] - m.lump_start + 39));
		v.push_back(checked("HeaderEndsBeyondTheLump", "lump.bsp", b, first_line(reference(b)) + unknown_line, 2));
		b = m.data;
		patch(b, table_entry(m, 1), static_cast<std::int32_t>(-m.lump_start + 100));
		v.push_back(checked("HeaderOverTheMapHeader", "maphead.bsp", b, first_line(reference(b)) + unknown_line, 2));
		// A map whose headers are all clean is unknown as well: the fault is
		// where the write lands, not what it writes.
		const fixture::map c = lumpy_map(clean_textures);
		b = c.data;
		patch(b, table_entry(c, 1), static_cast<std::int32_t>(c.header_pos[0] - c.lump_start + 39));
		v.push_back(checked("CleanHeadersOverlap", "clean-overlap.bsp", b, first_line(reference(b)) + unknown_line, 2));
	}
	{
		// Only the raw field changes the prediction: the name that the game
		// reads is the same.
		const fixture::map m = lumpy_map({{raw16("wall\0\0\0\0\0\0\0\0\0\0\0\x01"), 1, 1}});
		v.push_back(checked("OnlyTheLastByte", "last.bsp", m.data,
		             first_line(reference(m.data)) + "\"wall\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\x01\" becomes \"wall\"\n" +
		                 after_line(reference(padded(m.data, m.header_pos)), 1, 1),
		             1));
	}
	return v;
}

std::vector<row> package_cases()
{
	std::vector<row> v;
	const fixture::map dirty = dirty_map();
	const fixture::map clean = lumpy_map(clean_textures, 4);
	const fixture::map small = lumpy_map({{raw16("wall\0old"), 16, 16}});
	const fixture::map v30 = lumpy_map({{raw16("wall\0old"), 16, 16}}, 0, HL_BSPVERSION);
	const fixture::map bsp2 = lumpy_map(dirty_textures, 0, BSP2_VERSION);
	bytes v28 = small.data;
	patch(v28, 0, 28);
	{
		// Other entries passed over; a map that mipwash refuses in the middle
		// stops it, and a later one that it refuses is refused all the same.
		for (const bool served : {true, false}) {
			const auto p = fixture::make_pak({{"progs.dat", {1, 2, 3}},
			                                  {"maps/dirty.bsp", dirty.data},
			                                  {"inner.pak", {'P', 'A', 'C', 'K'}},
			                                  {"maps/hl.bsp", served ? v30.data : v28},
			                                  {"gfx/readme.txt", {'h', 'i'}},
			                                  {"maps/small.bsp", small.data},
			                                  {"maps/clean.bsp", clean.data},
			                                  {"maps/b2.bsp", bsp2.data}},
			                                 3);
			const auto at = [&](std::size_t i) { return static_cast<std::size_t>(p.filepos[i]); };
			v.push_back(checked(served ? "ServedVersionInTheMiddle" : "BrokenMapInTheMiddle", "stop.pak", p.data,
			             "Found map \"maps/dirty.bsp\" " + first_line(reference(p.data, at(1))) + dirty_changes +
			                 after_line(reference(padded(p.data, shifted(dirty.header_pos, p.filepos[1])), at(1)), 3, 4) +
			                 "\n"
			                 "Found map \"maps/hl.bsp\" " +
			                 (served ? first_line(reference(p.data, at(3))) + version_line("version 30")
			                         : "Error: unknown BSP version\n") +
			                 wash_error_line + "\n"
			                 "Found map \"maps/small.bsp\" " + first_line(reference(p.data, at(5))) +
			                 stopped_line + "\n"
			                 "Found map \"maps/clean.bsp\" " + first_line(reference(p.data, at(6))) +
			                 stopped_line + "\n"
			                 "Found map \"maps/b2.bsp\" " + first_line(reference(p.data, at(7))) +
			                 version_line("BSP2") + wash_error_line + "\n",
			             2));
		}
	}
	{
		// A map that mipwash refuses first stops the version-29 map after it.
		const auto p = fixture::make_pak({{"maps/b2.bsp", bsp2.data}, {"maps/dirty.bsp", dirty.data}});
		v.push_back(checked("ServedVersionFirst", "first.pak", p.data,
		             "Found map \"maps/b2.bsp\" " + first_line(reference(p.data, static_cast<std::size_t>(p.filepos[0]))) +
		                 version_line("BSP2") + wash_error_line + "\n"
		                 "Found map \"maps/dirty.bsp\" " + first_line(reference(p.data, static_cast<std::size_t>(p.filepos[1]))) +
		                 stopped_line + "\n",
		             2));
	}
	{
		// A map with no texture entries is an error of mipwash too.
		const fixture::map empty = lumpy_map({});
		const auto p = fixture::make_pak({{"maps/empty.bsp", empty.data}, {"maps/small.bsp", small.data}});
		v.push_back(checked("NoEntriesStopsTheRest", "empty.pak", p.data,
		             "Found map \"maps/empty.bsp\" " + first_line(reference(p.data, static_cast<std::size_t>(p.filepos[0]))) +
		                 wash_error_line + "\n"
		                 "Found map \"maps/small.bsp\" " + first_line(reference(p.data, static_cast<std::size_t>(p.filepos[1]))) +
		                 stopped_line + "\n",
		             2));
	}
	{
		const auto p = fixture::make_pak({{"maps/clean.bsp", clean.data}, {"readme.txt", {'h', 'i'}}});
		v.push_back(checked("AllClean", "clean.pak", p.data,
		             "Found map \"maps/clean.bsp\" " + first_line(reference(p.data, static_cast<std::size_t>(p.filepos[0]))) +
		                 clean_line + "\n",
		             0));
		const auto none = fixture::make_pak({{"readme.txt", {'h', 'i'}}});
		v.push_back(checked("NoMaps", "none.pak", none.data, "", 0));
	}
	{
		// The entry, not the file, is the map.
		auto p = fixture::make_pak({{"maps/a.bsp", dirty.data}, {"maps/b.bsp", clean.data}});
		const std::size_t dir = static_cast<std::size_t>(p.dirofs);
		bytes b = p.data;
		patch(b, dir + 60, static_cast<std::int32_t>(b.size() - static_cast<std::size_t>(p.filepos[0]) + 1));
		const std::string tail = "Found map \"maps/b.bsp\" " +
		                         first_line(reference(p.data, static_cast<std::size_t>(p.filepos[1]))) + clean_line + "\n";
		v.push_back(checked("EntryBeyondTheEnd", "beyond.pak", b,
		             "Found map \"maps/a.bsp\" Error: the map's entry reaches beyond the end of the package\n" +
		                 dirty_changes + "after cleaning: 3 of 4 texture headers change\n\n" + tail,
		             2));
		b = p.data;
		patch(b, dir + 60, 123);
		v.push_back(checked("EntryShorterThanAHeader", "short.pak", b,
		             "Found map \"maps/a.bsp\" Error: the map is shorter than its 124-byte header\n" +
		                 dirty_changes + "after cleaning: 3 of 4 texture headers change\n\n" + tail,
		             2));
		// Lump 14 ends at the end of the entry, then one byte after it.
		b = p.data;
		patch(b, dir + 60, static_cast<std::int32_t>(dirty.data.size() - 1));
		v.push_back(checked("LumpBeyondTheEntry", "lump.pak", b,
		             "Found map \"maps/a.bsp\" Error: lump 14 reaches beyond the end of the map\n" +
		                 dirty_changes + "after cleaning: 3 of 4 texture headers change\n\n" + tail,
		             2));
	}
	{
		// Two entries of one map: each one's writes fall on the other's headers.
		const auto p = fixture::make_pak({{"maps/a.bsp", small.data}, {"maps/z.bsp", clean.data}});
		bytes b = p.data;
		const std::size_t dir = static_cast<std::size_t>(p.dirofs);
		std::copy(b.begin() + static_cast<std::ptrdiff_t>(dir), b.begin() + static_cast<std::ptrdiff_t>(dir + 64),
		          b.begin() + static_cast<std::ptrdiff_t>(dir + 64));
		b[dir + 64 + 5] = 'b';
		const std::string sums0 = first_line(reference(b, static_cast<std::size_t>(p.filepos[0])));
		v.push_back(checked("TwoEntriesOfOneMap", "twice.pak", b,
		             "Found map \"maps/a.bsp\" " + sums0 + unknown_line + "\n"
		             "Found map \"maps/b.bsp\" " + sums0 + unknown_line + "\n",
		             2));
	}
	{
		// A map whose lump 3 covers the texture headers of the map after it:
		// an entry from the first byte of the package data to the end.
		const auto p = fixture::make_pak({{"maps/cover.bsp", clean.data}, {"maps/dirty.bsp", dirty.data}});
		const std::size_t dir = static_cast<std::size_t>(p.dirofs);
		const std::size_t cover = static_cast<std::size_t>(p.filepos[0]);
		const std::size_t d = static_cast<std::size_t>(p.filepos[1]);
		bytes b = p.data;
		patch(b, dir + 60, static_cast<std::int32_t>(dir - cover));
		patch(b, cover + fixture::lump_ofs_field(3), static_cast<std::int32_t>(d + static_cast<std::size_t>(dirty.header_pos[0]) - cover));
		patch(b, cover + fixture::lump_len_field(3), 40);
		const std::string cover_sums = first_line(reference(b, cover));
		const std::string dirty_sums = first_line(reference(b, d));
		// The later map's write reaches the earlier one: both unknown.
		v.push_back(checked("LaterWriteReachesAnEarlierMap", "later.pak", b,
		             "Found map \"maps/cover.bsp\" " + cover_sums + unknown_line + "\n"
		             "Found map \"maps/dirty.bsp\" " + dirty_sums + unknown_line + "\n",
		             2));
		// In the other order the earlier map is still predicted.
		const bytes swapped = entries_swapped(b, dir);
		v.push_back(checked("EarlierWriteReachesALaterMap", "earlier.pak", swapped,
		             "Found map \"maps/dirty.bsp\" " + dirty_sums + dirty_changes +
		                 after_line(reference(padded(b, shifted(dirty.header_pos, p.filepos[1])), d), 3, 4) + "\n"
		                 "Found map \"maps/cover.bsp\" " + cover_sums + unknown_line + "\n",
		             2));
		// Bytes of another map that the checker does not read (its lump 0)
		// may be written: nothing it prints depends on them.
		bytes entities = b;
		patch(entities, cover + fixture::lump_ofs_field(3), 124);
		patch(entities, cover + fixture::lump_len_field(3), 0);
		patch(entities, cover + fixture::lump_ofs_field(0), static_cast<std::int32_t>(d + static_cast<std::size_t>(dirty.header_pos[0]) - cover));
		patch(entities, cover + fixture::lump_len_field(0), 40);
		v.push_back(checked("WriteOnAnotherMapsEntities", "entities.pak", entities,
		             "Found map \"maps/cover.bsp\" " + first_line(reference(entities, cover)) + clean_line + "\n"
		             "Found map \"maps/dirty.bsp\" " + first_line(reference(entities, d)) + dirty_changes +
		                 after_line(reference(padded(entities, shifted(dirty.header_pos, p.filepos[1])), d), 3, 4) + "\n",
		             1));
	}
	{
		// A broken map whose texture count lies on the name of the map
		// before it: unknown, since that map's write reaches it, rather than
		// an error of mipwash.
		const auto first = fixture::make_pak({{"maps/dirty.bsp", dirty.data}, {"maps/broken.bsp", bytes(124, 0)}});
		bytes b = first.data;
		const std::size_t broken = static_cast<std::size_t>(first.filepos[1]);
		const std::int64_t name = first.filepos[0] + dirty.header_pos[0];
		patch(b, broken, 29);
		patch(b, broken + fixture::lump_ofs_field(2), static_cast<std::int32_t>(name - first.filepos[1]));
		v.push_back(checked("EarlierWriteReachesABrokenMap", "broken.pak", b,
		             "Found map \"maps/dirty.bsp\" " + first_line(reference(b, static_cast<std::size_t>(first.filepos[0]))) +
		                 dirty_changes +
		                 after_line(reference(padded(b, shifted(dirty.header_pos, first.filepos[0])), static_cast<std::size_t>(first.filepos[0])), 3, 4) +
		                 "\n"
		                 "Found map \"maps/broken.bsp\" Error: couldn't allocate memory for texture offsets\n" +
		                 unknown_line + "\n",
		             2));
		// Listed first, the broken map stops mipwash before the map whose
		// write would reach it: nothing is written.
		const bytes swapped = entries_swapped(b, static_cast<std::size_t>(first.dirofs));
		v.push_back(checked("BrokenMapStopsTheWriteThatWouldReachIt", "broken-first.pak", swapped,
		             "Found map \"maps/broken.bsp\" Error: couldn't allocate memory for texture offsets\n" +
		                 wash_error_line + "\n"
		                 "Found map \"maps/dirty.bsp\" " + first_line(reference(b, static_cast<std::size_t>(first.filepos[0]))) +
		                 stopped_line + "\n",
		             2));
	}
	{
		// A header that lies in the package directory: every map is unknown,
		// the one before it too, though the bytes written are those read.
		const auto p = fixture::make_pak({{"maps/clean.bsp", clean.data}, {"maps/small.bsp", small.data}});
		const std::size_t s = static_cast<std::size_t>(p.filepos[1]);
		bytes b = p.data;
		patch(b, s + table_entry(small, 0), static_cast<std::int32_t>(p.dirofs - static_cast<std::int64_t>(s) - small.lump_start));
		v.push_back(checked("WriteOnTheDirectory", "dir.pak", b,
		             "Found map \"maps/clean.bsp\" " + first_line(reference(b, static_cast<std::size_t>(p.filepos[0]))) + unknown_line + "\n"
		             "Found map \"maps/small.bsp\" " + first_line(reference(b, s)) + unknown_line + "\n",
		             2));
	}
	{
		// A texture lump that starts before its map: its header is the map
		// header itself.
		bytes head(8, 0);
		patch(head, 0, 1); // the count
		patch(head, 4, 8); // the offset of the only header
		bytes m = clean.data;
		patch(m, fixture::lump_ofs_field(2), -8);
		patch(m, fixture::lump_len_field(2), 8 + 124);
		const auto p = fixture::make_pak({{"head.dat", head}, {"maps/self.bsp", m}});
		v.push_back(checked("HeaderOverItsOwnMapHeader", "self.pak", p.data,
		             "Found map \"maps/self.bsp\" Error: lump 2 starts before the map\n" + unknown_line + "\n", 2));
	}
	return v;
}

std::vector<row> dispatch_cases()
{
	std::vector<row> v;
	v.push_back(checked("NotAMapOrPackage", "notes.txt", {1, 2, 3},
	             "Error: fileformat #0 can not be processed, please contact the author\n", 2));
	v.push_back(checked("PackageSignatureMismatch", "x.pak", dirty_map().data, "Error: mismatch of extension and fileformat\n", 2));
	v.push_back(checked("PackageShorterThanItsSignature", "x.pak", {'P', 'A', 'C'}, "Error: mismatch of extension and fileformat\n", 2));
	v.push_back(checked("PackageShorterThanItsHeader", "x.pak", {'P', 'A', 'C', 'K', 0, 0}, "Error: couldn't read pack header\n", 2));
	bytes empty_dir = fixture::make_pak({{"maps/a.bsp", dirty_map().data}}).data;
	patch(empty_dir, 8, 0);
	v.push_back(checked("EmptyDirectory", "x.pak", empty_dir, "Error: couldn't read pack directory\n", 2));
	// On a terminal, entry names show control bytes as '?'; the fields are
	// escaped in either case.
	const fixture::map small = lumpy_map({{raw16("wall\0\x1b[2J"), 16, 16}});
	const auto p = fixture::make_pak({{"maps/\x1b]0;x\x07.bsp", small.data}});
	v.push_back(checked("TerminalNames", "t.pak", p.data,
	             "Found map \"maps/?]0;x?.bsp\" " + first_line(reference(p.data, static_cast<std::size_t>(p.filepos[0]))) +
	                 "\"wall\\0\\x1b[2J\" becomes \"wall\"\n" +
	                 after_line(reference(padded(p.data, shifted(small.header_pos, p.filepos[0])), static_cast<std::size_t>(p.filepos[0])), 1, 1) + "\n",
	             1, true));
	return v;
}

// Opening: the names that the run cannot open.
std::vector<row> open_cases()
{
	return {
		{.name = "FileNotFound", .path = "gone.bsp", .check = outcome{listing::msg::not_found, 2}},
		{.name = "OpenDenied", .path = "locked.bsp", .denied = true,
		 .check = outcome{listing::msg::denied, 2}},
	};
}

// Reads that fail and lengths that cannot be told: the texture lines are
// still told, the checksums not.
std::vector<row> fault_cases()
{
	std::vector<row> v;
	const fixture::map m = dirty_map();
	const std::int64_t lump5 = static_cast<std::int32_t>(fixture::get_le32(m.data, fixture::lump_ofs_field(5)));
	const std::string changes = dirty_changes + check_report::changes_line(3, 4);
	row r = checked("LumpReadFails", "m.bsp", m.data, "Error: couldn't read lump 5\n" + changes, 2);
	r.faults = {{.write = false, .at = lump5 + 3, .kind = fault_kind::fail, .times = 0}};
	v.push_back(r);
	// An interrupted read is taken again, as every read of the tools is.
	r = checked("LumpReadIsInterrupted", "m.bsp", m.data,
	            first_line(reference(m.data)) + dirty_changes +
	                after_line(reference(padded(m.data, m.header_pos)), 3, 4),
	            1);
	r.faults = {{.write = false, .at = lump5 + 3, .kind = fault_kind::interrupt, .times = 1}};
	v.push_back(r);
	r = checked("LengthCannotBeTold", "m.bsp", m.data,
	            "Error: the length of the file cannot be told\n" + changes, 2);
	r.size_unknown = true;
	v.push_back(r);
	return v;
}

// The lumps are read in pieces of 64 KiB; a name that straddles the edge of
// two pieces is patched in both, and lumps that overlap are each patched.
std::vector<row> piece_cases()
{
	std::vector<row> v;
	const std::size_t piece = 64 * 1024;
	for (const std::size_t before_edge : {std::size_t{1}, std::size_t{8}, std::size_t{15}, std::size_t{16}}) {
		// The second header's name starts before_edge bytes before the edge.
		const std::size_t pixels = piece - before_edge - (4 + 3 * 4 + 40);
		fixture::map m = lumpy_map(
			{{"first", 8, 8, false, pixels}, {raw16("second\0stalebyte"), 8, 8, false, 100},
			 {raw16("third\0xyz"), 8, 8}});
		if (static_cast<std::size_t>(m.header_pos[1] - m.lump_start) != piece - before_edge)
			throw std::logic_error("the second name does not start where the row needs it");
		// Lump 3 covers the texture lump again, from a byte inside its first piece.
		patch(m.data, fixture::lump_ofs_field(3), static_cast<std::int32_t>(m.lump_start + 7));
		patch(m.data, fixture::lump_len_field(3), static_cast<std::int32_t>(m.header_pos[2] + 10 - m.lump_start - 7));
		v.push_back(checked("NameStarts" + std::to_string(before_edge) + "BeforeAPieceEdge", "big.bsp", m.data,
		                    first_line(reference(m.data)) +
		                        "\"second\\0stalebyte\" becomes \"second\"\n"
		                        "\"third\\0xyz\" becomes \"third\"\n" +
		                        after_line(reference(padded(m.data, m.header_pos)), 2, 3),
		                    1));
	}
	return v;
}

inprocess::result check(const std::string& name, const bytes& data)
{
	memory_files files;
	files.add(name, data);
	return inprocess::run(inprocess::tool::mipcheck, {name}, files, "");
}

class CheckFile : public ::testing::TestWithParam<row> {};

TEST_P(CheckFile, PrintsExactly)
{
	inprocess::expect_row(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Map, CheckFile, ::testing::ValuesIn(map_cases()), inprocess::row_name<::testing::TestParamInfo<row>>);
INSTANTIATE_TEST_SUITE_P(Pieces, CheckFile, ::testing::ValuesIn(piece_cases()), inprocess::row_name<::testing::TestParamInfo<row>>);
INSTANTIATE_TEST_SUITE_P(Package, CheckFile, ::testing::ValuesIn(package_cases()), inprocess::row_name<::testing::TestParamInfo<row>>);
INSTANTIATE_TEST_SUITE_P(Dispatch, CheckFile, ::testing::ValuesIn(dispatch_cases()), inprocess::row_name<::testing::TestParamInfo<row>>);
INSTANTIATE_TEST_SUITE_P(Open, CheckFile, ::testing::ValuesIn(open_cases()), inprocess::row_name<::testing::TestParamInfo<row>>);
INSTANTIATE_TEST_SUITE_P(Faults, CheckFile, ::testing::ValuesIn(fault_cases()), inprocess::row_name<::testing::TestParamInfo<row>>);

TEST(CheckRun, UsageWithoutAPathOrWithAWrongOption)
{
	memory_files files;
	files.add("m.bsp", dirty_map().data);
	for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-x", "m.bsp"}}) {
		const inprocess::result r = inprocess::run(inprocess::tool::mipcheck, args, files);
		EXPECT_EQ(r.out, listing::mipcheck_usage);
		EXPECT_EQ(r.status, 2);
	}
}

TEST(CheckRun, EntitiesAreOutsideBothChecksumsVisibilityNodesAndLeafsOutsideTheSecond)
{
	const fixture::map m = lumpy_map(clean_textures);
	const checksums base = check("m.bsp", m.data).maps.at(0).before;
	const auto edited = [&](int lump) {
		bytes b = m.data;
		b[static_cast<std::size_t>(fixture::get_le32(b, fixture::lump_ofs_field(lump)))] ^= 0x55;
		const inprocess::result r = check("m.bsp", b);
		EXPECT_EQ(r.maps.size(), 1u);
		return r.maps.empty() ? checksums{} : r.maps[0].before;
	};
	EXPECT_EQ(edited(0), base);
	for (const int lump : {4, 5, 10}) {
		const checksums c = edited(lump);
		EXPECT_NE(c.checksum, base.checksum) << "lump " << lump;
		EXPECT_EQ(c.checksum2, base.checksum2) << "lump " << lump;
	}
	for (const int lump : {1, 3, 6, 7, 8, 9, 11, 12, 13, 14}) {
		const checksums c = edited(lump);
		EXPECT_NE(c.checksum, base.checksum) << "lump " << lump;
		EXPECT_NE(c.checksum2, base.checksum2) << "lump " << lump;
	}
}

// A face gets each map as the checker read it: a map of another version
// that the checker reads whole comes with its entries, as a version-29 map
// does, and its outcome tells its checksums and its present headers.
TEST(CheckRun, AFaceGetsEachMapAsRead)
{
	struct seen final : mipcheck::check_printer {
		std::vector<mipcheck::map_outcome> outcomes;
		std::vector<error> reads;
		std::vector<std::int32_t> entries;
		std::vector<std::string> first_names;
		void map_checked(const mipcheck::map_outcome& o, const map_textures& m) override
		{
			outcomes.push_back(o);
			reads.push_back(m.failed);
			entries.push_back(m.failed ? -1 : m.nummiptex);
			std::string first;
			if (!m.failed)
				m.for_each_present([&](std::int32_t i) {
					if (first.empty())
						first.assign(m.header(i).name, MIPTEX_NAME_SIZE);
				});
			first_names.push_back(first);
		}
	};
	const fixture::map v29 = lumpy_map(dirty_textures);
	const fixture::map bsp2 = lumpy_map(dirty_textures, 0, BSP2_VERSION);
	const fixture::map v30 = lumpy_map(dirty_textures, 0, HL_BSPVERSION);
	const auto p = fixture::make_pak({{"maps/a.bsp", v29.data}, {"maps/b.bsp", bsp2.data}, {"maps/c.bsp", v30.data}});
	memory_files files;
	files.add("p.pak", p.data);
	seen face;
	mipcheck::checker checker(face);
	quiet_walk walk;
	EXPECT_FALSE(process_file("p.pak", mipcheck::flavour, checker, walk, files));
	ASSERT_EQ(face.outcomes.size(), 3u);
	for (std::size_t k = 0; k < 3; k++) {
		SCOPED_TRACE("map " + std::to_string(k));
		EXPECT_EQ(face.reads[k], error{});
		EXPECT_EQ(face.entries[k], 5);
		EXPECT_EQ(face.first_names[k], fixture::name16(dirty_textures[0].name));
	}
	for (const std::size_t k : {1u, 2u}) {
		const mipcheck::map_outcome& o = face.outcomes[k];
		EXPECT_TRUE(o.other_version);
		EXPECT_TRUE(o.read_whole && o.checksummed);
		EXPECT_EQ(o.before, reference(p.data, static_cast<std::size_t>(p.filepos[k])));
		EXPECT_EQ(o.present, 4);
		EXPECT_EQ(o.last, mipcheck::verdict::wash_error);
		EXPECT_TRUE(o.changes.empty());
	}
}

// ---- the property: predicted is what mipwash leaves ------------------------------

struct property_tally {
	int files = 0;
	int predicted = 0; // maps with values after cleaning
};

mipcheck::run_result as_check(const inprocess::result& r)
{
	return {r.status, r.maps};
}

// mipcheck, mipwash, mipcheck again on one file in memory, held to
// prediction::check.
void check_property(const std::string& name, const bytes& data, property_tally& tally)
{
	SCOPED_TRACE(name);
	memory_files files;
	files.add(name, data);
	const inprocess::result before = inprocess::run(inprocess::tool::mipcheck, {name}, files);
	ASSERT_EQ(files.at(name).bytes, data) << "mipcheck changed the file";

	// The record of the run is what it printed, as a reader of its text
	// finds it.
	const mipcheck::run_result printed = prediction::read_report(before.out, before.status);
	ASSERT_EQ(printed.maps.size(), before.maps.size()) << before.out;
	for (std::size_t i = 0; i < printed.maps.size(); i++)
		EXPECT_TRUE(prediction::printed_alike(printed.maps[i], before.maps[i]))
			<< "map " << i << " of\n" << before.out;

	const inprocess::result wash = inprocess::run(inprocess::tool::mipwash, {name}, files, "y");
	const bool changed = files.at(name).bytes != data;
	const inprocess::result again = inprocess::run(inprocess::tool::mipcheck, {name}, files);
	tally.files++;
	tally.predicted += prediction::told_maps(as_check(before));
	EXPECT_EQ(prediction::check(as_check(before), {wash.status, changed}, as_check(again)), "")
		<< "before cleaning:\n" << before.out << "\nmipwash:\n" << wash.out << "\nafter:\n" << again.out;
}

TEST(CheckProperty, OverTheRowsFiles)
{
	property_tally tally;
	for (const auto& rows : {map_cases(), piece_cases(), package_cases(), dispatch_cases()})
		for (const row& r : rows)
			check_property(r.path, *r.data, tally);
	EXPECT_GE(tally.predicted, 15);
}

TEST(CheckProperty, OverTheFuzzSeeds)
{
	const fs::path seeds = MIPTOOLS_SEEDS;
	if (!fs::is_directory(seeds))
		GTEST_SKIP() << "no fuzz seeds at " << seeds.string() << " (written when the fuzz seeds are built)";
	property_tally tally;
	for (const auto& e : fs::directory_iterator(seeds)) {
		// The faults that a seed asks for are the fuzz target's business;
		// the property is about the file.
		const bytes b = fixture::read_file(e.path().string());
		const fuzz_input::input in = fuzz_input::read(b.data(), b.size());
		if (in.name)
			check_property(in.name, in.content, tally);
	}
	EXPECT_GE(tally.files, 20);
	EXPECT_GE(tally.predicted, 5);
}

TEST(CheckProperty, OverTheRealFiles)
{
	const fs::path realdata = realdata_folder();
	if (!fs::is_directory(realdata))
		GTEST_SKIP() << "real data folder " << realdata.string() << " is absent";
	property_tally tally;
	for (const auto& e : fs::recursive_directory_iterator(realdata)) {
		const std::string ext = e.path().extension().string();
		if (!e.is_regular_file() || (ext != ".bsp" && ext != ".pak"))
			continue;
		check_property("real" + ext, fixture::read_file(e.path().string()), tally);
	}
	EXPECT_GE(tally.files, 20);
	EXPECT_GE(tally.predicted, 20);
}

// ---- the built program -------------------------------------------------------------

TEST(CheckProgram, UsageAndStatus)
{
	for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--bogus", "a.bsp"}}) {
		const harness::result r = harness::run(MIPCHECK_PATH, args);
		EXPECT_EQ(r.out, listing::mipcheck_usage);
		EXPECT_EQ(r.status, 2);
	}
	harness::scratch_dir dir;
	const harness::result gone = harness::run(MIPCHECK_PATH, {dir.path("gone.pak")});
	EXPECT_EQ(gone.status, 2);
	EXPECT_NE(gone.out.find("Warning: file not found\n"), std::string::npos) << gone.out;

	// A clean file whose report cannot be written is no verdict.
	const std::string clean = dir.path("clean.bsp");
	fixture::write_file(clean, lumpy_map(clean_textures).data);
	EXPECT_EQ(harness::run(MIPCHECK_PATH, {clean}).status, 0);
	harness::run_options no_output;
	no_output.closed = {1};
	EXPECT_EQ(harness::run(MIPCHECK_PATH, {clean}, no_output).status, 2);
#ifndef _WIN32
	harness::run_options full;
	full.stdout_path = "/dev/full";
	EXPECT_EQ(harness::run(MIPCHECK_PATH, {clean}, full).status, 2);
#endif
}

// The built program on the example files prints what it prints in this
// process, with the statuses 1 (cleaning would change bytes) and 0 (once
// cleaned); the README shows the package's run as it is.
TEST(CheckProgram, ExampleFilesAsTheReadmeShowsThem)
{
	harness::scratch_dir dir;
	const std::string examples = std::string(MIPTOOLS_SOURCE_DIR) + "/examples/";
	for (const char* name : {"example.bsp", "example.pak"}) {
		SCOPED_TRACE(name);
		const bytes data = fixture::read_file(examples + name);
		const std::string copy = dir.path(name);
		fixture::write_file(copy, data);
		const harness::result r = harness::run(MIPCHECK_PATH, {copy});
		EXPECT_EQ(r.status, 1);
		memory_files files;
		files.add(copy, data);
		EXPECT_EQ(r.out, inprocess::run(inprocess::tool::mipcheck, {copy}, files).out);

		harness::run_options yes;
		yes.input = "y\n";
		const harness::result wash = harness::run(MIPWASH_PATH, {copy}, yes);
		ASSERT_EQ(wash.status, 0) << wash.out;
		EXPECT_EQ(harness::run(MIPCHECK_PATH, {copy}).status, 0);
	}

	std::ifstream readme(std::string(MIPTOOLS_SOURCE_DIR) + "/README.md");
	std::stringstream text;
	text << readme.rdbuf();
	const std::string doc = text.str();
	const std::string command = "$ build/bin/mipcheck examples/example.pak\n";
	const std::size_t start = doc.find(command);
	ASSERT_NE(start, std::string::npos) << "the README shows no run on the example package";
	const std::size_t end = doc.find("```", start);
	ASSERT_NE(end, std::string::npos);
	const std::string shown = doc.substr(start + command.size(), end - start - command.size());
	memory_files files;
	files.add("examples/example.pak", fixture::read_file(examples + "example.pak"));
	const inprocess::result r = inprocess::run(inprocess::tool::mipcheck, {"examples/example.pak"}, files);
	EXPECT_EQ(shown, r.out + "$ echo $?\n" + std::to_string(r.status) + "\n");
}

} // namespace
