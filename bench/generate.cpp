// Writes a large package for the benchmark: maps maps of textures textures
// each, every texture a square mip chain (64x64 by default: 5,440 pixel bytes
// behind its 40-byte header), names with stale bytes after their end or with
// no zero byte at all, one missing entry in twenty, and other entries between
// the maps. Asked for, each map also gets its other lumps (entities, planes,
// visibility and the rest), that many bytes in all, shared out among them
// as in a real map and filled with pseudo-random bytes, so that a checksum
// over them is real work. Each map is built with the tests' fixture builder;
// the package is streamed to the file map by map, so memory stays at one map.
// Nothing is written unless the folder has room for the package twice over
// (the benchmark cleans a copy of it beside it) and 1 GiB to spare.
//
// Given a .bsp name, it writes one such map alone instead, grown to the file
// size asked for by its other lumps.
//
// Usage: bench_generate <out.pak> <maps> <textures per map> [texture side [lump bytes]]
//        bench_generate <out.bsp> <textures> <file size> [texture side]
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder.h"
#include "common/records.h"

namespace {

// Names of three kinds, in turn: clean, a stale tail after the zero byte,
// and sixteen bytes with no zero byte.
std::string texture_name(std::size_t map, std::size_t i)
{
	const std::string id = std::to_string(map) + "_" + std::to_string(i);
	switch (i % 3) {
	case 0:
		return "wall" + id;
	case 1:
		return fixture::name16("st" + id + std::string(1, '\0') + "rs\\Michel_stale");
	default:
		return (id + "_metal_plate_xx").substr(0, 16);
	}
}

// The textures of map number map: textures entries, every twentieth from
// the eighth on missing.
std::vector<fixture::texture> map_textures(std::size_t map, std::size_t textures,
                                           std::uint32_t side, std::size_t pixels)
{
	std::vector<fixture::texture> texs(textures);
	for (std::size_t i = 0; i < textures; i++) {
		fixture::texture& t = texs[i];
		t.name = texture_name(map, i);
		t.width = side;
		t.height = side;
		t.missing = i % 20 == 7;
		t.pixel_bytes = pixels;
	}
	return texs;
}

// The lengths of lumps 0 to 14 in a real map of 3.2 MB, its texture lump left
// out: the shares that the other lumps take.
constexpr std::array<std::size_t, HEADER_LUMPS> REAL_LUMPS = {
	66575, 38340, 0, 101580, 81610, 77352, 43720, 125300, 247524, 53880, 59332, 15092, 58268,
	115960, 9728};

// Appends the lumps other than the textures to the map, total bytes in all
// (each a multiple of 4 but the entities, which take the rest), filled from
// seed, and points the map header at them.
void add_lumps(fixture::bytes& data, std::size_t total, std::uint64_t seed)
{
	std::size_t sum = 0;
	for (const std::size_t n : REAL_LUMPS)
		sum += n;
	std::array<std::size_t, HEADER_LUMPS> length{};
	std::size_t rest = total;
	for (std::size_t i = 1; i < length.size(); i++) {
		length[i] = total * REAL_LUMPS[i] / sum / 4 * 4;
		rest -= length[i];
	}
	length[0] = rest;

	dheader_t header;
	decode_dheader(data.data(), header);
	std::uint64_t x = seed * 0x9E3779B97F4A7C15u + 1;
	for (int i = 0; i < HEADER_LUMPS; i++) {
		if (i == LUMP_TEXTURES)
			continue;
		const std::size_t n = length[static_cast<std::size_t>(i)];
		header.lumps[i] = {static_cast<std::int32_t>(data.size()), static_cast<std::int32_t>(n)};
		for (std::size_t k = 0; k < n; k++) {
			// xorshift64*
			x ^= x >> 12;
			x ^= x << 25;
			x ^= x >> 27;
			data.push_back(static_cast<unsigned char>((x * 0x2545F4914F6CDD1Du) >> 56));
		}
	}
	encode_dheader(header, data.data());
}

bool ends_with_bsp(const std::string& name)
{
	return name.size() >= 4 && name.compare(name.size() - 4, 4, ".bsp") == 0;
}

} // namespace

int main(int argc, char** argv)
{
	const bool bsp = argc >= 2 && ends_with_bsp(argv[1]);
	if (argc < 4 || argc > (bsp ? 5 : 6)) {
		std::fprintf(stderr,
		             "usage: %s <out.pak> <maps> <textures per map> [texture side [lump bytes]]\n"
		             "       %s <out.bsp> <textures> <file size> [texture side]\n",
		             argv[0], argv[0]);
		return 2;
	}
	const std::uint32_t side = argc >= 5 ? static_cast<std::uint32_t>(std::atoi(argv[4])) : 64;
	std::size_t pixels = 0;
	for (std::uint32_t s = side, k = 0; k < 4; k++, s /= 2)
		pixels += static_cast<std::size_t>(s) * s;

	if (bsp) {
		const std::size_t textures = std::strtoull(argv[2], nullptr, 10);
		const std::size_t size = std::strtoull(argv[3], nullptr, 10);
		fixture::bytes data = fixture::make_map(map_textures(0, textures, side, pixels)).data;
		add_lumps(data, size > data.size() ? size - data.size() : 0, size);
		try {
			fixture::write_file(argv[1], data);
		} catch (const std::exception& e) {
			std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
			return 1;
		}
		return 0;
	}

	const std::size_t maps = std::strtoull(argv[2], nullptr, 10);
	const std::size_t textures = std::strtoull(argv[3], nullptr, 10);
	const std::size_t lump_bytes = argc == 6 ? std::strtoull(argv[5], nullptr, 10) : 0;

	const std::uint64_t need =
		2 * (maps * textures * (MIPTEX_SIZE + pixels) + (4096 + lump_bytes) * maps);
	const std::filesystem::path folder = std::filesystem::absolute(argv[1]).parent_path();
	std::error_code error;
	const std::filesystem::space_info space = std::filesystem::space(folder, error);
	if (!error && space.available < need + (std::uint64_t{1} << 30)) {
		std::fprintf(stderr, "bench: %llu MiB needed in %s, only %llu MiB free\n",
		             static_cast<unsigned long long>(need >> 20), folder.c_str(),
		             static_cast<unsigned long long>(space.available >> 20));
		return 1;
	}

	std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
	// The directory, written last: name, position and length of each entry.
	std::vector<std::string> names;
	std::vector<std::uint64_t> filepos, filelen;
	std::uint64_t pos = 12;
	auto emit = [&](const std::string& name, const fixture::bytes& data) {
		names.push_back(name);
		filepos.push_back(pos);
		filelen.push_back(data.size());
		out.write(reinterpret_cast<const char*>(data.data()),
		          static_cast<std::streamsize>(data.size()));
		pos += data.size();
	};

	fixture::bytes head(PACKHEADER_SIZE, 0);
	out.write(reinterpret_cast<const char*>(head.data()), PACKHEADER_SIZE);
	for (std::size_t m = 0; m < maps; m++) {
		fixture::bytes map_data = fixture::make_map(map_textures(m, textures, side, pixels)).data;
		if (lump_bytes > 0)
			add_lumps(map_data, lump_bytes, m);
		emit("maps/e" + std::to_string(m) + ".bsp", map_data);
		// Entries between the maps that the walk must pass over.
		const fixture::bytes sound(1000 + m % 7, static_cast<unsigned char>(m));
		emit("sound/ambience/wind" + std::to_string(m) + ".wav", sound);
		if (m % 10 == 0)
			emit("maps/e" + std::to_string(m) + ".bsp.bak", sound);
	}
	if (pos + PACKFILE_SIZE * names.size() > 0x7FFFFFFF) {
		std::fprintf(stderr, "%s: package would exceed 2 GiB\n", argv[0]);
		return 1;
	}

	fixture::bytes dir(PACKFILE_SIZE * names.size(), 0);
	for (std::size_t i = 0; i < names.size(); i++) {
		packfile_t file{};
		std::copy(names[i].begin(), names[i].end(), file.name);
		file.filepos = static_cast<std::int32_t>(filepos[i]);
		file.filelen = static_cast<std::int32_t>(filelen[i]);
		encode_packfile(file, &dir[PACKFILE_SIZE * i]);
	}
	out.write(reinterpret_cast<const char*>(dir.data()), static_cast<std::streamsize>(dir.size()));
	const packheader_t header{{'P', 'A', 'C', 'K'}, static_cast<std::int32_t>(pos),
	                          static_cast<std::int32_t>(dir.size())};
	encode_packheader(header, head.data());
	out.seekp(0);
	out.write(reinterpret_cast<const char*>(head.data()), PACKHEADER_SIZE);
	out.close();
	if (!out) {
		std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
		return 1;
	}
	return 0;
}
