// Writes the fuzzers' seed corpus into the folder given as the only argument
// (emptied first): well-formed maps and packages made by the test fixture
// builder, broken variants of them that reach every message of both tools,
// and runs that meet refused, cut-short and interrupted transfers. Each
// seed's first bytes name it a map, a package or neither and ask for the
// faults, as fuzz_input.h reads them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "builder.h"

namespace {

using fixture::bytes;

// The value is the remainder that fuzz_input::read takes modulo 3 to index its table of names, so
// it must stay in 0 to 2 and follow that table's order.
constexpr unsigned char as_map = 0, as_package = 1, as_other = 2;

// A fault of a run, as fuzz_input.h encodes it.
enum class kind : unsigned char { fail = 0, cut_short = 1, interrupt = 2 };
// The seeds fill this by position, so the order of the fields matters. The position at counts from
// the start of the content, not of the seed file with its request bytes.
struct fault {
	bool write;
	kind what;
	std::int64_t at;
	int times = 1; // 1 to 4
	unsigned char moved = 0;
};

// What a run asks for besides its file.
struct request {
	bool terminal = false;
	bool close_fails = false;
	std::vector<fault> faults = {}; // at most 3
};

// The name becomes the seed's file name in the folder, so two seeds of one name would leave a
// single file.
struct seed {
	std::string name;
	unsigned char named_as;
	bytes data;
	request asks = {};
};

// The bytes in front of a seed's content.
bytes request_bytes(unsigned char named_as, const request& r)
{
	// Three faults give at most 3 + 12 = 15, so the first byte stays at or below 2 + 45 = 47. A
	// fourth fault would spill into bit 4, and the reader would see a count of 0 and take the
	// fault bytes for content. A package on a terminal gives 1 + 3 * 1 = 4, which reads back as 4
	// % 3 = 1 and 4 / 3 = 1.
	const unsigned options = (r.terminal ? 1u : 0u) | (r.close_fails ? 2u : 0u) |
	                         static_cast<unsigned>(r.faults.size()) << 2;
	bytes b{static_cast<unsigned char>(named_as + 3 * options)};
	for (const fault& f : r.faults) {
		// A write refused twice gives 1 | 0 | 1 << 3 = 9. The count is stored less one in two
		// bits, hence the range of 1 to 4.
		b.push_back(static_cast<unsigned char>((f.write ? 1 : 0) | static_cast<int>(f.what) << 1 |
		                                       (f.times - 1) << 3));
		// Two bytes hold the position, so a fault must lie below 65536. The reader's modulo leaves
		// a position inside the content as it is.
		b.push_back(static_cast<unsigned char>(f.at & 0xFF));
		b.push_back(static_cast<unsigned char>(f.at >> 8 & 0xFF));
		b.push_back(f.moved);
	}
	return b;
}

// One name has stale bytes after its zero, one fills all 16 bytes, one begins with a zero, and one
// texture is missing. The explicit lengths keep the strings from ending at their first zero byte.
fixture::map dirty_map()
{
	return fixture::make_map({{std::string("stone\0rs\\Michel\0", 16), 64, 32, false, 12},
	                          {"gone", 1, 1, true},
	                          {"abcdefghijklmnop", 0xFFFFFFFF, 123456},
	                          {std::string("\0junk", 5), 16, 16}},
	                         {29, 8, 4});
}

// Takes its bytes by value, so each variant starts from the intact original and differs from it in
// four bytes.
bytes patched(bytes b, std::size_t pos, std::uint32_t v)
{
	fixture::put_le32(b, pos, v);
	return b;
}

std::vector<seed> seeds()
{
	std::vector<seed> s;
	const fixture::map m = dirty_map();
	const std::size_t lump = static_cast<std::size_t>(m.lump_start);
	s.push_back({"map", as_map, m.data});
	s.push_back({"map-empty-lump", as_map, fixture::make_map({}).data});
	s.push_back({"map-all-missing", as_map, fixture::make_map({{"a", 1, 1, true}, {"b", 1, 1, true}}).data});
	s.push_back({"map-version-30", as_map, patched(m.data, 0, 30)});
	s.push_back({"map-short-header", as_map, bytes(m.data.begin(), m.data.begin() + 100)});
	s.push_back({"map-count-minus-1", as_map, patched(m.data, lump, 0xFFFFFFFF)});
	s.push_back({"map-count-huge", as_map, patched(m.data, lump, 0x7FFFFFFF)});
	s.push_back({"map-count-beyond-file", as_map, patched(m.data, lump, 1000)});
	s.push_back({"map-offset-minus-2", as_map, patched(m.data, lump + 4, 0xFFFFFFFE)});
	s.push_back({"map-offset-beyond-file", as_map, patched(m.data, lump + 4, 0x00100000)});
	s.push_back({"map-offset-before-file", as_map, patched(m.data, lump + 4, 0x80000000)});
	s.push_back({"map-lump-negative", as_map, patched(m.data, 20, 0x80000000)});
	s.push_back({"map-lump-beyond-file", as_map, patched(m.data, 20, 0x7FFFFFF0)});
	s.push_back({"map-truncated-in-headers", as_map,
	             bytes(m.data.begin(), m.data.begin() + static_cast<std::ptrdiff_t>(m.header_pos[2] + 20))});
	s.push_back({"map-named-package", as_package, m.data});

	const fixture::map small = fixture::make_map({{std::string("wall\0old", 8), 16, 16}});
	const auto p = fixture::make_pak({{"maps/a.bsp", m.data},
	                                  {"progs.dat", {1, 2, 3}},
	                                  {"maps/B.BSP", small.data},
	                                  {"inner.pak", {'P', 'A', 'C', 'K'}},
	                                  {std::string(52, 'n') + ".bsp", small.data},
	                                  {"maps/bad.bsp", {29, 0, 0}}},
	                                 5);
	s.push_back({"pak", as_package, p.data});
	s.push_back({"pak-named-map", as_map, p.data});
	s.push_back({"pak-empty-dir", as_package, patched(p.data, 8, 0)});
	s.push_back({"pak-dirlen-200", as_package, patched(p.data, 8, 200)});
	s.push_back({"pak-dir-beyond-file", as_package, patched(p.data, 4, 0x01000000)});
	s.push_back({"pak-dir-negative", as_package, patched(p.data, 4, 0xFFFFFFF0)});
	s.push_back({"pak-dir-huge", as_package, patched(p.data, 8, 0xFFFFFFFF)});
	s.push_back({"pak-map-beyond-file", as_package,
	             patched(p.data, static_cast<std::size_t>(p.dirofs) + 56, 0x7FFFFF00)});
	s.push_back({"pak-map-negative", as_package,
	             patched(p.data, static_cast<std::size_t>(p.dirofs) + 56, 0xFFFFFF00)});
	s.push_back({"pak-three-bytes", as_package, {'P', 'A', 'C'}});
	s.push_back({"pak-header-only-signature", as_package, {'P', 'A', 'C', 'K', 0, 0}});
	s.push_back({"pak-wrong-signature", as_package, patched(p.data, 0, 0x4B434151)});
	s.push_back({"pak-no-maps", as_package, fixture::make_pak({{"readme.txt", {'h', 'i'}}}).data});

	// Maps whose other lumps hold bytes, as the checker hashes them, and
	// packages whose maps share bytes: two entries of one map, a map whose
	// lump 3 covers the next map's texture headers, a header in the
	// directory.
	std::vector<fixture::lump> lumps;
	for (int i = 0; i < 15; i++)
		if (i != 2)
			lumps.push_back({i, bytes(static_cast<std::size_t>(8 + i), static_cast<unsigned char>(0x30 + i))});
	const fixture::map full = fixture::make_map({{std::string("wall\0old", 8), 16, 16}, {"sky", 8, 8}}, {}, lumps);
	s.push_back({"map-lumps", as_map, full.data});
	const auto twice = fixture::make_pak({{"maps/a.bsp", full.data}, {"maps/b.bsp", small.data}});
	bytes shared = twice.data;
	const auto dir = shared.begin() + static_cast<std::ptrdiff_t>(twice.dirofs);
	std::copy(dir, dir + 64, dir + 64);
	shared[static_cast<std::size_t>(twice.dirofs) + 64 + 5] = 'c';
	s.push_back({"pak-one-map-twice", as_package, shared});
	const auto covered = fixture::make_pak({{"maps/cover.bsp", full.data}, {"maps/dirty.bsp", m.data}});
	bytes cover = covered.data;
	const std::size_t cover_at = static_cast<std::size_t>(covered.filepos[0]);
	fixture::put_le32(cover, static_cast<std::size_t>(covered.dirofs) + 60,
	                  static_cast<std::uint32_t>(covered.dirofs - covered.filepos[0]));
	fixture::put_le32(cover, cover_at + 4 + 8 * 3,
	                  static_cast<std::uint32_t>(covered.filepos[1] + m.header_pos[0] - covered.filepos[0]));
	fixture::put_le32(cover, cover_at + 8 + 8 * 3, 40);
	s.push_back({"pak-lump-over-next-map", as_package, cover});
	bytes in_dir = covered.data;
	fixture::put_le32(in_dir, static_cast<std::size_t>(covered.filepos[1] + m.lump_start) + 4,
	                  static_cast<std::uint32_t>(covered.dirofs - covered.filepos[1] - m.lump_start));
	s.push_back({"pak-header-in-directory", as_package, in_dir});

	// The versions that the checker reads and the cleaner and the lister
	// refuse, each with lumps to hash and dirty names; one first in a
	// package, whose refusal stops the cleaner before the map after it; one
	// cut short inside its header; and a version that nothing reads.
	const std::vector<fixture::texture> dirty_textures = {{std::string("stone\0rs\\Michel\0", 16), 16, 16},
	                                                       {"gone", 1, 1, true},
	                                                       {"sky", 8, 8}};
	const fixture::map bsp2 = fixture::make_map(dirty_textures, {0x32505342, 4, 4}, lumps);
	s.push_back({"map-bsp2", as_map, bsp2.data});
	s.push_back({"map-2psb", as_map, fixture::make_map(dirty_textures, {0x42535032}, lumps).data});
	s.push_back({"map-version-30-lumps", as_map, fixture::make_map(dirty_textures, {30}, lumps).data});
	s.push_back({"map-bsp2-short-header", as_map, bytes(bsp2.data.begin(), bsp2.data.begin() + 60)});
	s.push_back({"map-version-ibsp", as_map, patched(full.data, 0, 0x50534249)});
	s.push_back({"pak-bsp2-first", as_package,
	             fixture::make_pak({{"maps/b2.bsp", bsp2.data}, {"maps/dirty.bsp", m.data}}).data});
	s.push_back({"empty", as_map, {}});
	s.push_back({"other-name", as_other, p.data});

	// Present headers of the map, and the first of the package's second map.
	const std::int64_t first = m.header_pos[0];
	const std::int64_t second = m.header_pos[2];
	const std::int64_t in_second_map = p.filepos[2] + small.header_pos[0];
	s.push_back({"map-write-refused", as_map, m.data, {.faults = {{true, kind::fail, first, 2}}}});
	s.push_back({"map-write-cut-short", as_map, m.data,
	             {.faults = {{true, kind::cut_short, second, 1, 5}}}});
	s.push_back({"map-write-cut-short-then-refused", as_map, m.data,
	             {.faults = {{true, kind::cut_short, second, 1, 5}, {true, kind::fail, second + 10, 2}}}});
	s.push_back({"map-write-interrupted", as_map, m.data,
	             {.faults = {{true, kind::interrupt, first, 3}}}});
	s.push_back({"map-read-interrupted-and-cut-short", as_map, m.data,
	             {.faults = {{false, kind::interrupt, static_cast<std::int64_t>(lump), 2}, {false, kind::cut_short, second, 1, 7}}}});
	s.push_back({"map-texture-header-read-refused", as_map, m.data,
	             {.faults = {{false, kind::fail, second + 20, 1}}}});
	s.push_back({"pak-signature-read-refused", as_package, p.data, {.faults = {{false, kind::fail, 0, 1}}}});
	s.push_back({"map-close-fails", as_map, m.data, {.close_fails = true}});
	s.push_back({"pak-directory-read-refused", as_package, p.data,
	             {.faults = {{false, kind::fail, p.dirofs, 1}}}});
	s.push_back({"pak-second-map-write-refused", as_package, p.data,
	             {.faults = {{true, kind::fail, in_second_map, 2}}}});
	s.push_back({"pak-on-terminal", as_package, p.data, {.terminal = true}});
	return s;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: make_seeds <folder>\n");
		return 2;
	}
	const std::filesystem::path folder(argv[1]);
	// Deletes the folder with all it holds, so no seed from an earlier run stays behind; a folder
	// that does not exist is no error.
	std::filesystem::remove_all(folder);
	std::filesystem::create_directories(folder);
	for (const seed& s : seeds()) {
		fixture::bytes b = request_bytes(s.named_as, s.asks);
		b.insert(b.end(), s.data.begin(), s.data.end());
		fixture::write_file((folder / s.name).string(), b);
	}
	return 0;
}
