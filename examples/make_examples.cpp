// Writes the bundled example files example.bsp (a lone map) and example.pak
// (a package of three maps between other entries) into the folder named on
// the command line. Their texture names look like those of real compiled
// maps: some clean, some with stale bytes after the name's zero byte, one
// filling all 16 bytes without a zero; some entries are missing (offset -1).
// The output is the same on every run, so the committed files can be
// compared with a fresh run.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "builder.h"

namespace {

// A name field from a literal that may hold zero bytes; its length is the
// literal's, without the terminator that the compiler adds.
template <std::size_t N>
std::string raw(const char (&text)[N])
{
	static_assert(N - 1 <= 16, "a texture name field holds 16 bytes");
	return std::string(text, N - 1);
}

fixture::texture tex(const std::string& name, std::uint32_t width, std::uint32_t height,
                     std::size_t pixel_bytes = 0)
{
	fixture::texture t;
	t.name = name;
	t.width = width;
	t.height = height;
	t.pixel_bytes = pixel_bytes;
	return t;
}

fixture::texture missing()
{
	fixture::texture t;
	t.missing = true;
	return t;
}

fixture::bytes text(const std::string& s)
{
	return fixture::bytes(s.begin(), s.end());
}

// The texture lump does not follow the map header directly in a real map;
// a gap and a tail stand in for the other lumps.
fixture::map_options layout(std::size_t lump_gap, std::size_t tail)
{
	fixture::map_options opt;
	opt.lump_gap = lump_gap;
	opt.tail = tail;
	return opt;
}

fixture::bytes example_map()
{
	return fixture::make_map({
		tex(raw("stone\0rs\\Michel\0"), 64, 64, 256),
		tex("sky4", 256, 128),
		missing(),
		tex(raw("*water0\0e1m1\0\0\0\0"), 64, 64, 128),
		tex("+0button", 32, 32),
	}, layout(32, 16)).data;
}

fixture::bytes example_package()
{
	const fixture::bytes start = fixture::make_map({
		tex(raw("brick1\0_brown\0\0\0"), 64, 64, 128),
		tex("sky4", 256, 128),
		tex(raw("*water0\0e1m1\0\0\0\0"), 64, 64),
		missing(),
		tex(raw("+0button\0ase\\qu\0"), 32, 32),
		tex("tlight11", 16, 16),
	}, layout(48, 8)).data;

	const fixture::bytes e1m1 = fixture::make_map({
		tex("metal5_8_rusted1", 128, 64, 64),
		tex(raw("rock3_8\0\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"), 128, 128),
		missing(),
		missing(),
		tex("trigger", 16, 16),
	}, layout(16, 24)).data;

	const fixture::bytes dm3 = fixture::make_map({
		tex("city4_6", 64, 64),
		tex("sky1", 256, 128),
		tex("*lava1", 64, 64),
	}, layout(0, 0)).data;

	fixture::bytes progs(64, 0);
	fixture::put_le32(progs, 0, 6);

	return fixture::make_pak({
		{"maps/start.bsp", start},
		{"progs.dat", progs},
		{"maps/e1m1.bsp", e1m1},
		{"gfx/readme.txt", text("An example package made by make_examples of miptools.\n")},
		{"maps/dm3.bsp", dm3},
	}).data;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "Usage: make_examples <output folder>\n");
		return 2;
	}
	const std::string folder = argv[1];
	try {
		fixture::write_file(folder + "/example.bsp", example_map());
		fixture::write_file(folder + "/example.pak", example_package());
	} catch (const std::exception& e) {
		std::fprintf(stderr, "make_examples: %s\n", e.what());
		return 1;
	}
	return 0;
}
