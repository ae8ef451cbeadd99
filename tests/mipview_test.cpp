// End-to-end tests of mipview, the lister, and of its side of the shared
// dispatch (classifying, opening, the package walk), including the one-line
// "Error: " messages with which it gives up a map or package that it cannot
// read: fixtures built in memory, written to a scratch folder, the built
// program run on them; the exact standard output, exit status 0 and the
// file's unchanged bytes are compared.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "listing.h"

namespace {

using fixture::bytes;
using listing::count_line;
using listing::texture_line;

// Raw bytes from a literal that may hold zero bytes.
template <std::size_t N>
std::string raw(const char (&s)[N])
{
	return std::string(s, N - 1);
}

std::uint32_t u32(std::int64_t v)
{
	return static_cast<std::uint32_t>(v);
}

// The 40-byte texture header bytes with a given name, width and height.
bytes miptex_bytes(const std::string& name, std::uint32_t w, std::uint32_t h)
{
	const std::string field = fixture::name16(name);
	bytes b(field.begin(), field.end());
	b.resize(40, 0);
	fixture::put_le32(b, 16, w);
	fixture::put_le32(b, 20, h);
	return b;
}

void put_bytes(bytes& b, std::size_t at, const bytes& what)
{
	if (b.size() < at + what.size())
		b.resize(at + what.size(), 0);
	std::copy(what.begin(), what.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// The full name of a program found on PATH, or "" (the harness runs a
// program by its full name).
std::string find_program(const std::string& name)
{
	const char* env = std::getenv("PATH");
	std::string path = env ? env : "";
	std::size_t at = 0;
	while (at <= path.size()) {
		std::size_t end = path.find(':', at);
		if (end == std::string::npos)
			end = path.size();
		const std::string folder = path.substr(at, end - at);
		if (!folder.empty()) {
			const std::string full = folder + "/" + name;
			if (::access(full.c_str(), X_OK) == 0)
				return full;
		}
		at = end + 1;
	}
	return "";
}

// ---- table of file cases -------------------------------------------------

struct view_case {
	std::string id;   // test name suffix
	std::string file; // name inside the scratch folder
	bytes data;
	std::string body; // expected output after the "*** Processing" line
};

std::ostream& operator<<(std::ostream& os, const view_case& c)
{
	return os << c.id;
}

// Maps used in several cases.
const std::vector<fixture::texture> two_textures = {{"wall", 64, 32}, {"floor", 128, 16}};
const std::string two_textures_out =
	count_line(2, 2) + texture_line("wall", 64, 32) + texture_line("floor", 128, 16);

bytes pak_header_only(std::int32_t dirofs, std::int32_t dirlen, std::size_t size = 12)
{
	bytes b = {'P', 'A', 'C', 'K'};
	fixture::put_le32(b, 4, u32(dirofs));
	fixture::put_le32(b, 8, u32(dirlen));
	b.resize(size, 0);
	return b;
}

std::vector<view_case> dispatch_cases()
{
	std::vector<view_case> v;
	const bytes map2 = fixture::make_map(two_textures).data;
	const bytes pak2 = fixture::make_pak({{"maps/a.bsp", map2}}).data;
	const std::string none = "Error: fileformat #0 can not be processed, please contact the author\n";
	const std::string mismatch = "Error: mismatch of extension and fileformat\n";

	// Classification of the command-line name (chk_extension).
	v.push_back({"UpperCaseMapExtension", "START.BSP", map2, two_textures_out});
	v.push_back({"NameIsOnlyTheExtension", ".bsp", map2, two_textures_out});
	v.push_back({"UpperCasePackExtension", "PAK0.PAK", pak2,
	             "Found map \"maps/a.bsp\" " + two_textures_out + "\n"});
	v.push_back({"MixedCasePackExtension", "pak0.Pak", pak2,
	             "Found map \"maps/a.bsp\" " + two_textures_out + "\n"});
	v.push_back({"NoExtension", "noextension", map2, none});
	v.push_back({"OtherExtension", "map.txt", map2, none});
	v.push_back({"BspThenBak", "e1m1.bsp.bak", map2, none});
	v.push_back({"BspThenBlank", "e1m1.bsp ", map2, none});
	v.push_back({"Bsp2", "e1m1.bsp2", map2, none});
	v.push_back({"DotInBackslashFolder", "old.maps\\pak0", pak2, none});
	v.push_back({"DotInSlashFolder", "maps.old/readme", map2, none});
	v.push_back({"NonAsciiLetterNotFolded", "e1m1.bs\xD0\xA0", map2, none});
	// The name is printed as it is, never used as a format.
	v.push_back({"PercentSignsInName", "a%s%n%d.bsp", map2, two_textures_out});
	{
		// The same for an entry name inside a package.
		auto p = fixture::make_pak({{"maps/%s%n%x.bsp", map2}});
		v.push_back({"PercentSignsInEntryName", "p.pak", p.data,
		             "Found map \"maps/%s%n%x.bsp\" " + two_textures_out + "\n"});
	}

	// Signature (chk_fileformat): the lister reports a short read only through
	// its own mismatch text.
	v.push_back({"PakEmpty", "e.pak", {}, mismatch});
	v.push_back({"PakOneByte", "e.pak", {'P'}, mismatch});
	v.push_back({"PakThreeBytes", "e.pak", {'P', 'A', 'C'}, mismatch});
	v.push_back({"PakReversedSignature", "e.pak", {'K', 'C', 'A', 'P', 12, 0, 0, 0, 0, 0, 0, 0}, mismatch});
	v.push_back({"PakLowerCaseSignature", "e.pak", {'p', 'a', 'c', 'k', 12, 0, 0, 0, 0, 0, 0, 0}, mismatch});
	v.push_back({"MapGivenPakExtension", "m.pak", map2, mismatch});
	v.push_back({"PackFourBytes", "s.pak", pak_header_only(0, 0, 4), "Error: couldn't read pack header\n"});
	v.push_back({"PackEightBytes", "s.pak", pak_header_only(0, 0, 8), "Error: couldn't read pack header\n"});
	v.push_back({"PackElevenBytes", "s.pak", pak_header_only(0, 0, 11), "Error: couldn't read pack header\n"});
	// A package with the map extension is not tested for the signature; the
	// map handler rejects it by its version.
	v.push_back({"PakGivenBspExtension", "p.bsp", pak2, "Error: unknown BSP version\n"});

	// Directory (header fields).
	const std::string dir_err = "Error: couldn't read pack directory\n";
	v.push_back({"DirlenZero", "d.pak", pak_header_only(12, 0), dir_err});
	v.push_back({"DirlenZeroWithDataAfter", "d.pak", pak_header_only(12, 0, 200), dir_err});
	v.push_back({"HeaderOnlyTwelveBytes", "d.pak", pak_header_only(12, 64), dir_err});
	{
		bytes b = pak2;
		fixture::put_le32(b, 4, u32(static_cast<std::int64_t>(b.size()) + 10));
		v.push_back({"DirofsBeyondEnd", "d.pak", b, dir_err});
	}
	{
		bytes b = pak2;
		fixture::put_le32(b, 4, u32(static_cast<std::int64_t>(b.size())));
		v.push_back({"DirofsAtEnd", "d.pak", b, dir_err});
	}
	{
		bytes b = pak2;
		fixture::put_le32(b, 4, u32(-64));
		v.push_back({"DirofsNegative", "d.pak", b, dir_err});
		fixture::put_le32(b, 4, u32(INT32_MIN));
		v.push_back({"DirofsMostNegative", "d.pak", b, dir_err});
	}
	{
		bytes b = pak2;
		fixture::put_le32(b, 8, 65); // one byte past the end of the file
		v.push_back({"DirectoryEndsPastFile", "d.pak", b, dir_err});
	}
	{
		// dirlen 200: three entries walked, the fourth one's first 8 bytes
		// are read and ignored.
		auto p = fixture::make_pak({{"a.bsp", map2},
		                            {"b.txt", bytes(10, 'b')},
		                            {"c.bsp", map2},
		                            {"d.bsp", map2}});
		fixture::put_le32(p.data, 8, 200);
		v.push_back({"Dirlen200", "d.pak", p.data,
		             "Found map \"a.bsp\" " + two_textures_out + "\n" + "Found map \"c.bsp\" " +
		                 two_textures_out + "\n"});
		fixture::put_le32(p.data, 8, 100);
		v.push_back({"Dirlen100", "d.pak", p.data, "Found map \"a.bsp\" " + two_textures_out + "\n"});
		fixture::put_le32(p.data, 8, 63);
		v.push_back({"Dirlen63NoEntry", "d.pak", p.data, ""});
	}
	{
		// No map in the package: a package inside it is passed over too.
		auto p = fixture::make_pak({{"progs.dat", bytes(100, 1)},
		                            {"inner.pak", pak2},
		                            {"maps/e1m1.bsp.bak", map2},
		                            {"", map2},
		                            {"gfx/palette.lmp", bytes(768, 2)}});
		v.push_back({"NoMapInPackage", "n.pak", p.data, ""});
	}
	{
		// Maps at directory positions 0, 3 and 5, each inside the package at
		// its own filepos, with gaps so that no map starts where another ends.
		const bytes mapb = fixture::make_map({{"b1", 16, 8, true}, {"b2", 128, 32}}).data;
		const bytes mapc = fixture::make_map({}).data;
		auto p = fixture::make_pak({{"maps/e1m1.bsp", map2},
		                            {"progs.dat", bytes(33, 3)},
		                            {"inner.pak", pak2},
		                            {"MAPS/E1M2.BSP", mapb},
		                            {"e1m1.bsp.bak", map2},
		                            {"maps/dm3.bsp", mapc},
		                            {"gfx/readme.txt", bytes(5, 'r')}},
		                           7);
		const std::string b_out = count_line(2, 1) + texture_line("b2", 128, 32);
		const std::string tail = "Found map \"MAPS/E1M2.BSP\" " + b_out + "\n" +
		                         "Found map \"maps/dm3.bsp\" " + count_line(0, 0) + "\n";
		v.push_back({"MapsAtPositions035", "m.pak", p.data,
		             "Found map \"maps/e1m1.bsp\" " + two_textures_out + "\n" + tail});
		// The first map fails; the walk still lists the other two.
		bytes b = p.data;
		fixture::put_le32(b, static_cast<std::size_t>(p.filepos[0]), 30);
		v.push_back({"FirstMapFailsOthersListed", "m.pak", b,
		             "Found map \"maps/e1m1.bsp\" Error: unknown BSP version\n\n" + tail});
	}
	{
		// A 56-byte entry name without a zero byte is the whole field; the
		// filepos that follows it is no part of it.
		const std::string long_name = std::string(52, 'n') + ".bsp";
		auto p = fixture::make_pak({{long_name, map2}});
		v.push_back({"EntryName56BytesNoZero", "l.pak", p.data,
		             "Found map \"" + long_name + "\" " + two_textures_out + "\n"});
		// A 56-byte name ending in '.', followed by a filepos whose bytes read
		// "bsp\0": read beyond its field it would look like a map.
		const std::string dot_name = std::string(55, 'x') + ".";
		auto q = fixture::make_pak({{dot_name, map2}, {"z.bsp", map2}});
		fixture::put_le32(q.data, static_cast<std::size_t>(q.dirofs) + 56, 0x00707362);
		v.push_back({"EntryNameEndsInDotFieldBound", "l.pak", q.data,
		             "Found map \"z.bsp\" " + two_textures_out + "\n"});
	}
	{
		// A map whose filepos lies beyond the end of the file, one that is
		// negative, and one with fewer than 124 bytes left: header message,
		// empty line, the next map is listed.
		auto p = fixture::make_pak({{"far.bsp", map2}, {"neg.bsp", map2}, {"short.bsp", map2}, {"ok.bsp", map2}});
		const std::size_t e0 = static_cast<std::size_t>(p.dirofs);
		fixture::put_le32(p.data, e0 + 56, u32(static_cast<std::int64_t>(p.data.size()) + 1000));
		fixture::put_le32(p.data, e0 + 64 + 56, u32(-100));
		fixture::put_le32(p.data, e0 + 128 + 56, u32(static_cast<std::int64_t>(p.data.size()) - 123));
		const std::string hdr = "Error: couldn't read bsp header\n";
		v.push_back({"MapBeyondEndThenNextListed", "f.pak", p.data,
		             "Found map \"far.bsp\" " + hdr + "\n" + "Found map \"neg.bsp\" " + hdr + "\n" +
		                 "Found map \"short.bsp\" " + hdr + "\n" + "Found map \"ok.bsp\" " +
		                 two_textures_out + "\n"});
	}
	return v;
}

std::vector<view_case> map_cases()
{
	std::vector<view_case> v;
	const std::string hdr = "Error: couldn't read bsp header\n";
	const std::string version = "Error: unknown BSP version\n";
	const std::string count_err = "Error: couldn't read number of textures\n";
	const std::string ofs_alloc = "Error: couldn't allocate memory for texture offsets\n";
	const std::string hdr_alloc = "Error: couldn't allocate memory for texture headers\n";
	const std::string ofs_read = "Error: couldn't read texture offsets\n";
	const std::string tex_read = "Error: couldn't read texture headers\n";
	const bytes map2 = fixture::make_map(two_textures).data;

	v.push_back({"TwoTextures", "m.bsp", map2, two_textures_out});

	// Map header and version.
	v.push_back({"EmptyFile", "m.bsp", {}, hdr});
	v.push_back({"HeaderOneByte", "m.bsp", bytes(map2.begin(), map2.begin() + 1), hdr});
	v.push_back({"Header123Bytes", "m.bsp", bytes(map2.begin(), map2.begin() + 123), hdr});
	for (std::int32_t ver : {30, 28, 0, -29, 29 + 256}) {
		bytes b = map2;
		fixture::put_le32(b, 0, u32(ver));
		v.push_back({"Version" + std::string(ver < 0 ? "Minus" : "") + std::to_string(ver < 0 ? -ver : ver),
		             "m.bsp", b, version});
	}

	// Count read: "couldn't read number of textures".
	v.push_back({"HeaderOnlyNoLump", "m.bsp", bytes(map2.begin(), map2.begin() + 124), count_err});
	v.push_back({"CountThreeBytes", "m.bsp", bytes(map2.begin(), map2.begin() + 127), count_err});
	{
		bytes b = map2;
		fixture::put_le32(b, 20, 1000000);
		v.push_back({"LumpStartBeyondEnd", "m.bsp", b, count_err});
		fixture::put_le32(b, 20, u32(static_cast<std::int64_t>(b.size()) - 2));
		v.push_back({"LumpStartTwoBytesBeforeEnd", "m.bsp", b, count_err});
		fixture::put_le32(b, 20, u32(-200));
		v.push_back({"LumpStartNegative", "m.bsp", b, count_err});
	}

	// The count: 0 is valid; negative ones, and ones whose tables cannot be
	// sized in 32 bits, give the allocation messages.
	v.push_back({"CountZero", "m.bsp", fixture::make_map({}).data, count_line(0, 0)});
	for (std::int64_t n : {-1LL, -2LL, static_cast<long long>(INT32_MIN)}) {
		bytes b = map2;
		fixture::put_le32(b, 124, u32(n));
		v.push_back({"CountMinus" + std::to_string(-n), "m.bsp", b, ofs_alloc});
	}
	// 4n+4 > 2^32-1, including counts for which 4n+4 wraps to a small value.
	for (std::int64_t n : {0x3FFFFFFFLL, 0x40000000LL, 0x40000001LL, 0x7FFFFFFFLL}) {
		bytes b = map2;
		fixture::put_le32(b, 124, u32(n));
		v.push_back({"CountOffsetsOver32Bits" + std::to_string(n), "m.bsp", b, ofs_alloc});
	}

	// Offset table read.
	{
		bytes b = fixture::make_map({{"a"}, {"b"}, {"c"}}).data;
		v.push_back({"OffsetsShort", "m.bsp", bytes(b.begin(), b.begin() + 124 + 4 + 8), ofs_read});
		bytes c = map2;
		fixture::put_le32(c, 124, 1000); // 4004 bytes wanted, the file has less
		v.push_back({"CountLargerThanFile", "m.bsp", c, ofs_read});
		fixture::put_le32(c, 124, 100000000); // 400 MB can be had, not read
		v.push_back({"CountHugeButSizable", "m.bsp", c, ofs_read});
	}

	// Texture header reads.
	{
		auto m = fixture::make_map(two_textures);
		const std::size_t o1 = static_cast<std::size_t>(m.lump_start) + 8;
		bytes b = m.data;
		fixture::put_le32(b, o1, u32(static_cast<std::int64_t>(b.size())));
		v.push_back({"TextureOffsetBeyondEnd", "m.bsp", b, tex_read});
		fixture::put_le32(b, o1, u32(static_cast<std::int64_t>(b.size()) - m.lump_start - 39));
		v.push_back({"TextureHeader39BytesBeforeEnd", "m.bsp", b, tex_read});
		fixture::put_le32(b, o1, u32(static_cast<std::int64_t>(b.size()) - m.lump_start - 40));
		// Exactly 40 bytes left: read whole; they are the second header's
		// last 40 bytes, which here is the second header itself.
		v.push_back({"TextureHeaderExactlyAtEnd", "m.bsp", b, two_textures_out});
		fixture::put_le32(b, o1, u32(-m.lump_start - 1));
		v.push_back({"TextureOffsetBeforeFileStart", "m.bsp", b, tex_read});
		// The first header fails: nothing of the map is printed.
		bytes c = m.data;
		fixture::put_le32(c, o1 - 4, 0x7FFFFFFF);
		v.push_back({"FirstTextureFails", "m.bsp", c, tex_read});
	}

	// Entries of -1 and -2, offsets outside the lump.
	v.push_back({"AllEntriesMissing", "m.bsp",
	             fixture::make_map({{"a", 1, 1, true}, {"b", 1, 1, true}, {"c", 1, 1, true}}).data,
	             count_line(3, 0)});
	v.push_back({"SecondOfThreeMissing", "m.bsp",
	             fixture::make_map({{"first", 16, 16}, {"gone", 1, 1, true}, {"third", 32, 8}}).data,
	             count_line(3, 2) + texture_line("first", 16, 16) + texture_line("third", 32, 8)});
	v.push_back({"MissingFirstAndLast", "m.bsp",
	             fixture::make_map({{"a", 1, 1, true}, {"mid", 8, 4}, {"b", 1, 1, true}}).data,
	             count_line(3, 1) + texture_line("mid", 8, 4)});
	{
		// -2: the header is read from two bytes before the lump start, so it
		// covers the count and the offset table.
		auto m = fixture::make_map({{"tex", 64, 64}}, {.lump_gap = 2});
		const std::size_t ls = static_cast<std::size_t>(m.lump_start);
		bytes b = m.data;
		b[ls - 2] = 'A';
		b[ls - 1] = 'B';
		fixture::put_le32(b, ls + 4, u32(-2));
		fixture::put_le32(b, ls + 14, 7); // bytes 16..19 of the header at ls-2
		fixture::put_le32(b, ls + 18, 9);
		v.push_back({"EntryMinusTwo", "m.bsp", b, count_line(1, 1) + texture_line(raw("AB\x01\0"), 7, 9)});
		// Only the exact value -1 marks a missing entry.
		bytes c = fixture::make_map({{"tex", 64, 64}}, {.lump_gap = 200}).data;
		const std::size_t lc = 124 + 200;
		put_bytes(c, lc - 100, miptex_bytes("before", 3, 5));
		fixture::put_le32(c, lc + 4, u32(-100));
		v.push_back({"NegativeOffsetInsideFile", "m.bsp", c, count_line(1, 1) + texture_line("before", 3, 5)});
	}
	{
		// An offset pointing beyond the texture lump (past its filelen) but
		// inside the file: the header found there is listed.
		auto m = fixture::make_map({{"in", 64, 64}, {"x", 1, 1}}, {.tail = 100});
		bytes b = m.data;
		const std::size_t at = b.size() - 60;
		put_bytes(b, at, miptex_bytes("outside", 32, 16));
		fixture::put_le32(b, static_cast<std::size_t>(m.lump_start) + 8, u32(static_cast<std::int64_t>(at) - m.lump_start));
		v.push_back({"OffsetBeyondLumpInsideFile", "m.bsp", b,
		             count_line(2, 2) + texture_line("in", 64, 64) + texture_line("outside", 32, 16)});
		// Two entries pointing at the same header are listed twice.
		bytes c = m.data;
		fixture::put_le32(c, static_cast<std::size_t>(m.lump_start) + 8,
		                  fixture::get_le32(c, static_cast<std::size_t>(m.lump_start) + 4));
		v.push_back({"TwoEntriesOneHeader", "m.bsp", c,
		             count_line(2, 2) + texture_line("in", 64, 64) + texture_line("in", 64, 64)});
	}
	{
		// The copy of the count in the offset block is not consulted.
		auto m = fixture::make_map(two_textures);
		bytes b = m.data;
		// Count 1 first; the block then read is 8 bytes, and the map's
		// second header is not reached.
		fixture::put_le32(b, 124, 1);
		v.push_back({"CountBoundsLoop", "m.bsp", b, count_line(1, 1) + texture_line("wall", 64, 32)});
	}

	// Texture lines.
	v.push_back({"Name16BytesNoZero", "m.bsp", fixture::make_map({{"abcdefghijklmnop", 64, 64}}).data,
	             count_line(1, 1) + "\"abcdefghijklmnop                                        \"    64    64\n"});
	v.push_back({"StaleBytesAfterZeroNotPrinted", "m.bsp",
	             fixture::make_map({{raw("stone\0rs\\Michel\0"), 64, 64}, {raw("rustbox\0\\Michel\0"), 8, 8}}).data,
	             count_line(2, 2) +
	                 "\"stone                                                   \"    64    64\n"
	                 "\"rustbox                                                 \"     8     8\n"});
	v.push_back({"EmptyName", "m.bsp", fixture::make_map({{raw("\0garbage"), 1, 2}}).data,
	             count_line(1, 1) + "\"" + std::string(56, ' ') + "\"     1     2\n"});
	v.push_back({"NameBytesUnchanged", "m.bsp", fixture::make_map({{"a\"b\\%s\xff\t", 4, 4}}).data,
	             count_line(1, 1) + "\"a\"b\\%s\xff\t" + std::string(48, ' ') + "\"     4     4\n"});
	v.push_back({"WidthAllBitsSet", "m.bsp", fixture::make_map({{"w", 0xFFFFFFFF, 64}}).data,
	             count_line(1, 1) + "\"w" + std::string(55, ' ') + "\"    -1    64\n"});
	v.push_back({"SixDigitWidthMovesHeight", "m.bsp", fixture::make_map({{"w", 123456, 64}}).data,
	             count_line(1, 1) + "\"w" + std::string(55, ' ') + "\" 123456    64\n"});
	v.push_back({"FiveDigitsStillFit", "m.bsp", fixture::make_map({{"w", 99999, 10000}}).data,
	             count_line(1, 1) + "\"w" + std::string(55, ' ') + "\" 99999 10000\n"});
	v.push_back({"SixDigitHeight", "m.bsp", fixture::make_map({{"w", 0, 100000}}).data,
	             count_line(1, 1) + "\"w" + std::string(55, ' ') + "\"     0 100000\n"});
	v.push_back({"SignedExtremes", "m.bsp", fixture::make_map({{"w", 0x80000000, 0x7FFFFFFF}}).data,
	             count_line(1, 1) + "\"w" + std::string(55, ' ') + "\" -2147483648 2147483647\n"});
	return v;
}

class ViewFile : public ::testing::TestWithParam<view_case> {};

void check_case(const view_case& c)
{
	harness::scratch_dir dir;
	const std::string path = dir.path(c.file);
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	fixture::write_file(path, c.data);
	auto r = harness::run(MIPVIEW_PATH, {path});
	EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) + c.body);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(fixture::read_file(path), c.data) << "the file was changed";
}

TEST_P(ViewFile, ListsExactly)
{
	check_case(GetParam());
}

std::string case_name(const ::testing::TestParamInfo<view_case>& info)
{
	return info.param.id;
}

INSTANTIATE_TEST_SUITE_P(Dispatch, ViewFile, ::testing::ValuesIn(dispatch_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(MapHandler, ViewFile, ::testing::ValuesIn(map_cases()), case_name);

// ---- command line, open failures --------------------------------------------

TEST(ViewCommandLine, UsageWithoutArgument)
{
	auto r = harness::run(MIPVIEW_PATH, {});
	EXPECT_EQ(r.out, listing::mipview_usage);
	EXPECT_EQ(r.status, 0);
}

TEST(ViewCommandLine, UsageWithTwoArgumentsOpensNothing)
{
	harness::scratch_dir dir;
	const bytes data = fixture::make_map(two_textures).data;
	fixture::write_file(dir.path("a.bsp"), data);
	for (const std::vector<std::string>& args :
	     {std::vector<std::string>{dir.path("a.bsp"), dir.path("a.bsp")},
	      std::vector<std::string>{dir.path("a.bsp"), "b", "c"}}) {
		auto r = harness::run(MIPVIEW_PATH, args);
		EXPECT_EQ(r.out, listing::mipview_usage);
		EXPECT_EQ(r.status, 0);
	}
	EXPECT_EQ(fixture::read_file(dir.path("a.bsp")), data);
}

TEST(ViewCommandLine, EmptyArgument)
{
	auto r = harness::run(MIPVIEW_PATH, {""});
	EXPECT_EQ(r.out, listing::mipview_banner + listing::processing("") + "Warning: file not found\n");
	EXPECT_EQ(r.status, 0);
}

TEST(ViewOpen, MissingFileWhateverTheExtension)
{
	harness::scratch_dir dir;
	for (const char* name : {"gone.bsp", "gone.pak", "gone.txt", "gone", "nodir/gone.bsp"}) {
		const std::string path = dir.path(name);
		auto r = harness::run(MIPVIEW_PATH, {path});
		EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) + "Warning: file not found\n")
			<< name;
		EXPECT_EQ(r.status, 0);
		EXPECT_FALSE(std::filesystem::exists(path)) << name;
	}
}

TEST(ViewOpen, PathThroughAFileIsNotFound)
{
	harness::scratch_dir dir;
	fixture::write_file(dir.path("file"), {1, 2, 3});
	const std::string path = dir.path("file/x.bsp");
	auto r = harness::run(MIPVIEW_PATH, {path});
	EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) + "Warning: file not found\n");
	EXPECT_EQ(r.status, 0);
}

// Every cause but refused access is "file not found": a name too long, a
// loop of links, wildcard characters (no expansion of our own).
TEST(ViewOpen, OtherOpenFailuresAreNotFound)
{
	harness::scratch_dir dir;
	fixture::write_file(dir.path("e1m1.bsp"), fixture::make_map(two_textures).data);
	std::vector<std::string> paths = {dir.path(std::string(300, 'x') + ".bsp"), dir.path("*.bsp"),
	                                  dir.path("e?m1.bsp"), dir.path("e1m1.bsp/")};
#ifndef _WIN32
	// Windows gives symbolic links to administrators only (wine: to none).
	std::filesystem::create_symlink("loop.bsp", dir.path("loop.bsp"));
	paths.push_back(dir.path("loop.bsp"));
#endif
	for (const std::string& path : paths) {
		auto r = harness::run(MIPVIEW_PATH, {path});
		EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) + "Warning: file not found\n")
			<< path;
		EXPECT_EQ(r.status, 0);
	}
}

// On Linux a directory opens read-only; the lister then fails on its first
// read with its own message, which is acceptable. Windows cannot open a
// directory as a file at all, so there it is the permission-denied warning.
TEST(ViewOpen, DirectoryGivenAsMapOrPackage)
{
	harness::scratch_dir dir;
	struct {
		const char* name;
		const char* message;
	} cases[] = {
#ifdef _WIN32
		{"dir.bsp", "Warning: can not access file - write protected or a directory?\n"},
		{"dir.pak", "Warning: can not access file - write protected or a directory?\n"},
		{"dir.txt", "Warning: can not access file - write protected or a directory?\n"},
#else
		{"dir.bsp", "Error: couldn't read bsp header\n"},
		{"dir.pak", "Error: mismatch of extension and fileformat\n"},
		{"dir.txt", "Error: fileformat #0 can not be processed, please contact the author\n"},
#endif
	};
	for (const auto& c : cases) {
		const std::string path = dir.path(c.name);
		std::filesystem::create_directory(path);
		auto r = harness::run(MIPVIEW_PATH, {path});
		EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) + c.message) << c.name;
		EXPECT_EQ(r.status, 0);
	}
}

// Runs mipview as an unprivileged user when the tests run as root, else as
// the current user. Sets skip_reason when that cannot be done.
harness::result run_unprivileged(const std::string& path, std::string& skip_reason)
{
	harness::run_options opt;
	if (harness::is_root()) {
		auto uid = harness::unprivileged_uid();
		if (!uid) {
			skip_reason = "no unprivileged user (nobody) to run mipview as";
			return {};
		}
		opt.run_as_uid = *uid;
	}
	auto r = harness::run(MIPVIEW_PATH, {path}, opt);
	if (r.status == 127 && r.out.empty())
		skip_reason = "mipview cannot be started as an unprivileged user (build folder not reachable?)";
	return r;
}

TEST(ViewOpen, WriteProtectedFileIsListed)
{
	harness::scratch_dir dir;
	const bytes mapb = fixture::make_map(two_textures).data;
	const bytes pakb = fixture::make_pak({{"maps/a.bsp", mapb}}).data;
	struct {
		const char* name;
		const bytes& data;
		std::string body;
	} cases[] = {
		{"ro.bsp", mapb, two_textures_out},
		{"ro.pak", pakb, "Found map \"maps/a.bsp\" " + two_textures_out + "\n"},
	};
	for (const auto& c : cases) {
		const std::string path = dir.path(c.name);
		fixture::write_file(path, c.data);
		ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
		std::string skip;
		auto r = run_unprivileged(path, skip);
		if (!skip.empty()) {
			GTEST_SKIP() << skip;
		}
		if (!harness::is_root()) {
			ASSERT_NE(::access(path.c_str(), W_OK), 0) << "the file is still writable";
		}
		EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) + c.body) << c.name;
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(fixture::read_file(path), c.data);
	}
}

TEST(ViewOpen, UnreadableFileIsDenied)
{
#ifdef _WIN32
	GTEST_SKIP() << "Windows has no mode that makes a file unreadable; a refused open there is "
	                "tested by WindowsOpen.FileHeldWithoutSharingIsDenied";
#endif
	harness::scratch_dir dir;
	const bytes data = fixture::make_map(two_textures).data;
	std::vector<std::string> paths = {dir.path("secret.bsp")};
	fixture::write_file(paths[0], data);
	ASSERT_EQ(::chmod(paths[0].c_str(), 0), 0);
	if (harness::is_root()) {
		// A folder that the user may not search refuses access as well.
		std::filesystem::create_directory(dir.path("closed"));
		paths.push_back(dir.path("closed/m.bsp"));
		fixture::write_file(paths[1], data);
		ASSERT_EQ(::chmod(dir.path("closed").c_str(), 0700), 0);
	}
	for (const std::string& p : paths) {
		std::string skip;
		auto r = run_unprivileged(p, skip);
		if (!skip.empty()) {
			GTEST_SKIP() << skip;
		}
		EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(p) +
		                     "Warning: can not access file - write protected or a directory?\n")
			<< p;
		EXPECT_EQ(r.status, 0);
	}
}

// A lease that another process holds on the file (file servers take them):
// a read lease lets the lister's read-only open through, a write lease
// refuses it, which is refused access and not a missing file.
TEST(ViewOpen, FileUnderAWriteLeaseIsDenied)
{
	const bytes data = fixture::make_map(two_textures).data;
	struct {
		bool write_lease;
		std::string body;
	} cases[] = {
		{false, two_textures_out},
		{true, "Warning: can not access file - write protected or a directory?\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.write_lease ? "write lease" : "read lease");
		harness::scratch_dir dir;
		const std::string path = dir.path("e1m1.bsp");
		fixture::write_file(path, data);
		const harness::file_lease lease(path, c.write_lease);
		if (!lease.refused().empty())
			GTEST_SKIP() << lease.refused();
		auto r = harness::run(MIPVIEW_PATH, {path});
		EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) + c.body);
		EXPECT_EQ(r.status, 0);
	}
}

// ---- counts whose tables cannot be had ---------------------------------------

// A sparse map file of the given size whose texture lump at 124 declares
// count entries (all offsets read as 0).
void write_sparse_map(const std::string& path, std::uint32_t count, std::uint64_t size)
{
	bytes b = fixture::make_map({}).data;
	fixture::put_le32(b, 124, count);
	fixture::write_file(path, b);
	std::filesystem::resize_file(path, size);
}

// 4n+4 fits in 32 bits and its table is read whole, but 40n does not:
// n = 107374183, 40n = 2^32 + 24. The offset table (410 MB) lies in a
// sparse file.
TEST(ViewLargeCount, HeaderTableOver32Bits)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("big.bsp");
	const std::uint32_t n = 107374183;
	const std::uint64_t size = 124 + 4 + 4ULL * n;
	write_sparse_map(path, n, size);
	auto r = harness::run(MIPVIEW_PATH, {path});
	EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) +
	                     "Error: couldn't allocate memory for texture headers\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(std::filesystem::file_size(path), size);
}

// The count 0x3FFFFFFE asks for an offset table of 0xFFFFFFFC bytes: granted
// (and then not read whole) or refused on a 64-bit host; a 32-bit program
// cannot hold it and says so.
TEST(ViewLargeCount, OffsetTableOfNearly4GiB)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("big.bsp");
	write_sparse_map(path, 0x3FFFFFFE, 4096);
	auto r = harness::run(MIPVIEW_PATH, {path});
	const std::string head = listing::mipview_banner + listing::processing(path);
	const std::string refused = head + "Error: couldn't allocate memory for texture offsets\n";
	if (harness::host_can_grant(0xFFFFFFFC))
		EXPECT_TRUE(r.out == head + "Error: couldn't read texture offsets\n" || r.out == refused)
			<< r.out;
	else
		EXPECT_EQ(r.out, refused);
	EXPECT_EQ(r.status, 0);
}

// Runs mipview under an address-space limit (in KiB), through the shell's
// ulimit, so that large buffers cannot be had.
harness::result run_limited(const std::string& path, unsigned long kib)
{
	return harness::run(find_program("sh"), {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$1\"",
	                                MIPVIEW_PATH, path});
}

class ViewMemoryLimit : public ::testing::Test {
protected:
	void SetUp() override
	{
#if defined(MIPTOOLS_SANITIZED_BUILD)
		GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#endif
		if (!harness::supports_address_space_limit())
			GTEST_SKIP() << "no address-space limit for a child here (Windows, or qemu-user, which "
			                "keeps the limit from the host and needs more than 256 MiB itself)";
		if (find_program("sh").empty())
			GTEST_SKIP() << "no sh on PATH to set the limit with";
	}
	static constexpr unsigned long limit_kib = 256 * 1024;
};

// The directory buffer cannot be had: a dirlen with its top bit
// set asks for more than 2 GiB.
TEST_F(ViewMemoryLimit, DirectoryBuffer)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("big.pak");
	for (std::uint32_t dirlen : {0x80000000U, 0xFFFFFFFFU, 0x20000000U}) {
		const bytes b = pak_header_only(12, static_cast<std::int32_t>(dirlen), 12 + 64);
		fixture::write_file(path, b);
		auto r = run_limited(path, limit_kib);
		EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) +
		                     "Error: couldn't allocate memory for directory structure\n")
			<< dirlen;
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(fixture::read_file(path), b);
	}
}

TEST_F(ViewMemoryLimit, OffsetTable)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("m.bsp");
	write_sparse_map(path, 100000000, 4096); // 400 MB wanted
	auto r = run_limited(path, limit_kib);
	EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) +
	                     "Error: couldn't allocate memory for texture offsets\n");
	EXPECT_EQ(r.status, 0);
}

TEST_F(ViewMemoryLimit, HeaderTable)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("m.bsp");
	const std::uint32_t n = 10000000; // offsets 40 MB, headers 400 MB
	write_sparse_map(path, n, 124 + 4 + 4ULL * n);
	auto r = run_limited(path, limit_kib);
	EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) +
	                     "Error: couldn't allocate memory for texture headers\n");
	EXPECT_EQ(r.status, 0);
}

// Within the limit the same kind of map is listed: the limit itself is no
// cause of failure.
TEST_F(ViewMemoryLimit, SmallMapListedUnderTheLimit)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("m.bsp");
	fixture::write_file(path, fixture::make_map(two_textures).data);
	auto r = run_limited(path, limit_kib);
	EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) + two_textures_out);
	EXPECT_EQ(r.status, 0);
}

// ---- one system call per record ----------------------------------------------

// The reads that mipview makes on the named file, as (size, position), when
// strace can trace it; nullopt otherwise.
std::optional<std::vector<std::pair<long, long>>> traced_reads(const harness::scratch_dir& dir,
                                                                const std::string& path)
{
#if defined(MIPTOOLS_STDIO_STREAM)
	// A stdio stream moves each record with a seek and a read of its own;
	// the trace below looks for positioned reads.
	(void)dir;
	(void)path;
	return std::nullopt;
#endif
	const std::string strace = find_program("strace");
	if (strace.empty())
		return std::nullopt;
	const std::string log = dir.path("strace.log");
	// In a cross build strace traces the emulator, which makes each call of
	// the program as the same call of this machine.
	std::vector<std::string> args = {"-o", log, "-e",
	                                 "trace=open,openat,close,read,pread64,readv,preadv,preadv2"};
	for (const std::string& word : harness::command_line(MIPVIEW_PATH, {path}))
		args.push_back(word);
	harness::run_options host;
	host.host_program = true;
	auto r = harness::run(strace, args, host);
	if (r.status != 0 || r.out.empty())
		return std::nullopt;
	std::ifstream in(log);
	std::string line;
	std::string fd;
	std::vector<std::pair<long, long>> reads;
	const std::regex open_re("^open(at)?\\(.*\"" + std::regex_replace(path, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
	                         "\", .*\\) = ([0-9]+)$");
	const std::regex pread_re("^pread64\\(([0-9]+), .*, ([0-9]+), ([0-9]+)\\) += -?[0-9]+.*$");
	const std::regex other_re("^(read|readv|preadv|preadv2)\\(([0-9]+), .*$");
	const std::regex close_re("^close\\(([0-9]+)\\).*$");
	std::smatch m;
	while (std::getline(in, line)) {
		if (fd.empty()) {
			if (std::regex_match(line, m, open_re))
				fd = m[2];
			continue;
		}
		if (std::regex_match(line, m, pread_re) && m[1] == fd)
			reads.emplace_back(std::stol(m[2]), std::stol(m[3]));
		else if (std::regex_match(line, m, other_re) && m[2] == fd)
			reads.emplace_back(-1, -1); // a read of another kind: not expected
		else if (std::regex_match(line, m, close_re) && m[1] == fd)
			break;
	}
	if (fd.empty())
		return std::nullopt;
	return reads;
}

TEST(ViewSyscalls, OneReadPerRecordOfAMap)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("m.bsp");
	auto m = fixture::make_map({{"a", 64, 32, false, 50}, {"gone", 1, 1, true}, {"b", 64, 32}});
	fixture::write_file(path, m.data);
	auto reads = traced_reads(dir, path);
	if (!reads)
		GTEST_SKIP() << "strace is not available or cannot trace here, or the build uses the stdio stream";
	const long ls = static_cast<long>(m.lump_start);
	const std::vector<std::pair<long, long>> want = {
		{124, 0}, {4, ls}, {16, ls}, {40, static_cast<long>(m.header_pos[0])},
		{40, static_cast<long>(m.header_pos[2])}};
	EXPECT_EQ(*reads, want);
}

TEST(ViewSyscalls, OneReadPerRecordOfAPackage)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("p.pak");
	auto m = fixture::make_map({{"a", 64, 32}});
	auto p = fixture::make_pak({{"progs.dat", bytes(20, 1)}, {"maps/a.bsp", m.data}, {"b.txt", bytes(3, 2)}}, 3);
	fixture::write_file(path, p.data);
	auto reads = traced_reads(dir, path);
	if (!reads)
		GTEST_SKIP() << "strace is not available or cannot trace here, or the build uses the stdio stream";
	const long base = static_cast<long>(p.filepos[1]);
	const long ls = base + static_cast<long>(m.lump_start);
	const std::vector<std::pair<long, long>> want = {
		{4, 0}, {12, 0}, {192, static_cast<long>(p.dirofs)},
		{124, base}, {4, ls}, {8, ls}, {40, base + static_cast<long>(m.header_pos[0])}};
	EXPECT_EQ(*reads, want);
}

// ---- output independent of earlier maps --------------------------------------

// A package of many maps, each listed as the same map alone would be.
TEST(ViewPackage, EachMapListedAsAlone)
{
	harness::scratch_dir dir;
	std::vector<fixture::entry> entries;
	std::string want;
	for (int k = 0; k < 12; k++) {
		std::vector<fixture::texture> t;
		for (int j = 0; j <= k; j++)
			t.push_back({"t" + std::to_string(k) + "_" + std::to_string(j),
			             static_cast<std::uint32_t>(8 * (j + 1)), static_cast<std::uint32_t>(k + 1),
			             j % 3 == 1, static_cast<std::size_t>(j * 5)});
		auto m = fixture::make_map(t, {.lump_gap = static_cast<std::size_t>(k * 3)});
		const std::string name = "maps/m" + std::to_string(k) + ".bsp";
		entries.push_back({name, m.data});
		const std::string lone = dir.path("m" + std::to_string(k) + ".bsp");
		fixture::write_file(lone, m.data);
		auto r = harness::run(MIPVIEW_PATH, {lone});
		const std::string head = listing::mipview_banner + listing::processing(lone);
		ASSERT_EQ(r.out.substr(0, head.size()), head);
		want += "Found map \"" + name + "\" " + r.out.substr(head.size()) + "\n";
	}
	const std::string path = dir.path("many.pak");
	const bytes pak = fixture::make_pak(entries, 5).data;
	fixture::write_file(path, pak);
	auto r = harness::run(MIPVIEW_PATH, {path});
	EXPECT_EQ(r.out, listing::mipview_banner + listing::processing(path) + want);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(fixture::read_file(path), pak);
}

} // namespace
