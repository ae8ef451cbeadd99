// Writes the bundled example files into the folder named on the command
// line: example.bsp (a lone map), example.pak (a package of three maps
// between other entries, the palette among them) and palette.lmp (that
// palette alone). Their texture names look like those of real compiled
// maps: some clean, some with stale bytes after the name's zero byte, one
// filling all 16 bytes without a zero; some entries are missing (offset -1).
// Every present texture carries a picture drawn here (brick, stone, skies,
// water, lava, a button, a light, rusted metal, rock, windows of a city
// wall, a trigger's stripes) in its four mip levels, in a palette of this
// project's own, not the game's. Only integer arithmetic draws them, so that
// every compiler and platform writes the same bytes, and the committed files
// can be compared with a fresh run.
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "builder.h"

namespace {

// ---- the palette ---------------------------------------------------------

struct rgb {
	int r, g, b;
};

// 16 ramps of 16 shades; colour(ramp, shade) is palette index ramp * 16 + shade.
enum ramp : int {
	grey, brick, mortar, sky, cloud, water, green, red,
	light, steel, rust, rock, lava, purple, dusk, concrete
};

// Each ramp runs from its shade 0 through its shade 8 to its shade 15.
constexpr std::array<std::array<rgb, 3>, 16> RAMPS = {{
	{{{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}},        // grey
	{{{34, 10, 6}, {150, 62, 40}, {236, 164, 132}}},        // brick
	{{{40, 34, 26}, {140, 126, 104}, {232, 222, 198}}},     // mortar
	{{{6, 18, 60}, {64, 118, 204}, {196, 224, 255}}},       // sky
	{{{64, 72, 96}, {176, 184, 204}, {255, 255, 255}}},     // cloud
	{{{0, 18, 30}, {16, 92, 122}, {150, 226, 236}}},        // water
	{{{0, 24, 0}, {40, 150, 40}, {196, 255, 176}}},         // green
	{{{44, 0, 0}, {204, 24, 20}, {255, 186, 164}}},         // red
	{{{64, 42, 0}, {232, 192, 64}, {255, 255, 232}}},       // light
	{{{16, 20, 26}, {96, 106, 122}, {212, 222, 234}}},      // steel
	{{{42, 16, 4}, {152, 72, 24}, {242, 172, 92}}},         // rust
	{{{30, 24, 16}, {122, 100, 74}, {224, 204, 172}}},      // rock
	{{{48, 0, 0}, {224, 64, 0}, {255, 244, 128}}},          // lava
	{{{30, 0, 40}, {150, 40, 172}, {255, 184, 255}}},       // purple
	{{{36, 12, 52}, {176, 72, 96}, {255, 204, 144}}},       // dusk
	{{{14, 14, 22}, {86, 86, 100}, {184, 184, 204}}},       // concrete
}};

using palette = std::array<rgb, 256>;

int mix(int a, int b, int t, int n)
{
	return a + (b - a) * t / n;
}

palette make_palette()
{
	palette p{};
	for (int r = 0; r < 16; r++)
		for (int s = 0; s < 16; s++) {
			const auto& ends = RAMPS[static_cast<std::size_t>(r)];
			const rgb& a = s <= 8 ? ends[0] : ends[1];
			const rgb& b = s <= 8 ? ends[1] : ends[2];
			const int t = s <= 8 ? s : s - 8;
			const int n = s <= 8 ? 8 : 7;
			p[static_cast<std::size_t>(r * 16 + s)] = {mix(a.r, b.r, t, n), mix(a.g, b.g, t, n),
			                                           mix(a.b, b.b, t, n)};
		}
	return p;
}

fixture::bytes palette_bytes(const palette& p)
{
	fixture::bytes out;
	for (const rgb& c : p)
		for (const int v : {c.r, c.g, c.b})
			out.push_back(static_cast<unsigned char>(v));
	return out;
}

// A shade beyond the ramp's ends is its darkest or brightest.
unsigned char colour(ramp r, int shade)
{
	if (shade < 0)
		shade = 0;
	if (shade > 15)
		shade = 15;
	return static_cast<unsigned char>(static_cast<int>(r) * 16 + shade);
}

// ---- integer noise and waves ---------------------------------------------

std::uint32_t hash(int x, int y, std::uint32_t seed)
{
	std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
	                  static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
	h ^= h >> 15;
	h *= 0x2c1b3c6du;
	h ^= h >> 12;
	h *= 0x297a2d39u;
	h ^= h >> 15;
	return h;
}

// 0 to 255, different for each pixel.
int grain(int x, int y, std::uint32_t seed)
{
	return static_cast<int>(hash(x, y, seed) & 255);
}

// t from 0 to 256 eased at both ends.
int ease(int t)
{
	return t * t * (768 - 2 * t) / 65536;
}

// The picture's size, so that noise over it repeats at its edges, as the
// textures of a wall do.
struct area {
	int w, h;
};

// Smooth noise from 0 to 255 over a lattice of cell pixels; x and y may
// lie beyond the area by less than its size on either side.
int noise(int x, int y, int cell, area a, std::uint32_t seed)
{
	x = (x + a.w) % a.w;
	y = (y + a.h) % a.h;
	const int nx = a.w / cell;
	const int ny = a.h / cell;
	const int cx = x / cell;
	const int cy = y / cell;
	const int fx = ease(x % cell * 256 / cell);
	const int fy = ease(y % cell * 256 / cell);
	auto at = [&](int i, int j) { return grain(i % nx, j % ny, seed); };
	const int top = at(cx, cy) * (256 - fx) + at(cx + 1, cy) * fx;
	const int bottom = at(cx, cy + 1) * (256 - fx) + at(cx + 1, cy + 1) * fx;
	return (top * (256 - fy) + bottom * fy) >> 16;
}

// Noise of three octaves, from 0 to 255.
int fractal(int x, int y, int cell, area a, std::uint32_t seed)
{
	return (noise(x, y, cell, a, seed) * 4 + noise(x, y, cell / 2, a, seed + 1) * 2 +
	        noise(x, y, cell / 4, a, seed + 2)) / 7;
}

// A sine wave of period 256 from -128 to 128, made of two parabolas.
int wave(int p)
{
	p &= 255;
	const int q = p & 127;
	const int v = q * (128 - q) / 32;
	return p & 128 ? -v : v;
}

// The square of the distance from a pixel's centre to the point (cx, cy),
// in half pixels, so that a centre between pixels is exact.
int dist2(int x, int y, int cx2, int cy2)
{
	const int dx = 2 * x + 1 - cx2;
	const int dy = 2 * y + 1 - cy2;
	return dx * dx + dy * dy;
}

// ---- the pictures --------------------------------------------------------

struct picture {
	area size;
	std::vector<unsigned char> pixels; // row by row, palette indices
};

template <class Draw>
picture draw(int w, int h, Draw pixel)
{
	picture p{{w, h}, {}};
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			p.pixels.push_back(pixel(x, y));
	return p;
}

// Bricks of 16 x 8 with a line of mortar, each row shifted by half a brick.
picture brick_wall()
{
	const area a{64, 64};
	return draw(a.w, a.h, [a](int x, int y) {
		const int row = y / 8;
		const int bx = (x + row % 2 * 8) % 64;
		const int in_x = bx % 16;
		const int in_y = y % 8;
		if (in_x == 15 || in_y == 7)
			return colour(mortar, 5 + grain(x, y, 1) % 3 - 1);
		int shade = 6 + static_cast<int>(hash(bx / 16, row, 2) % 5) - 2;
		shade += (noise(x, y, 16, a, 3) - 128) / 48 + (grain(x, y, 4) < 64 ? -1 : 0);
		if (in_x == 0 || in_y == 0)
			shade += 2;
		if (in_x == 14 || in_y == 6)
			shade -= 2;
		return colour(brick, shade);
	});
}

// Rows of grey stone blocks of different widths between dark joints.
picture stone_wall()
{
	const area a{64, 64};
	static constexpr int SPLITS[4][3] = {{0, 22, 40}, {10, 30, 52}, {4, 26, 44}, {14, 36, 56}};
	return draw(a.w, a.h, [a](int x, int y) {
		const int row = y / 16;
		const int* s = SPLITS[row];
		int block = 2;
		for (int i = 0; i < 3; i++)
			if (x >= s[i])
				block = i;
		const int start = s[block];
		const int end = block < 2 ? s[block + 1] : s[0] + 64;
		const int in_x = (x - start + 64) % 64;
		const int width = end - start;
		const int in_y = y % 16;
		if (in_x < 2 || in_y < 2)
			return colour(grey, 2 + grain(x, y, 5) % 2);
		int shade = 8 + static_cast<int>(hash(block, row, 6) % 5) - 2;
		shade += (fractal(x, y, 16, a, 7) - 128) / 32;
		if (in_y < 4 || in_x < 4)
			shade += 2;
		if (in_y == 15 || in_x == width - 1)
			shade -= 2;
		return colour(grey, shade);
	});
}

// Two layers of a sky: clouds on the left, the sky behind them on the right.
picture sky_picture(ramp back, ramp clouds, std::uint32_t seed)
{
	const area half{128, 128};
	return draw(256, 128, [=](int x, int y) {
		if (x < 128) {
			const int n = fractal(x, y, 32, half, seed);
			if (n > 136)
				return colour(clouds, 7 + (n - 136) / 6);
			return colour(back, 5 + n / 34);
		}
		const int n = fractal(x - 128, y, 32, half, seed + 10);
		return colour(back, 3 + n / 40);
	});
}

// Crossing ripples with bright crests.
picture water_picture()
{
	const area a{64, 64};
	return draw(a.w, a.h, [a](int x, int y) {
		const int v = wave(8 * x + wave(8 * y) / 2) + wave(8 * y + wave(4 * x) / 2);
		if (v > 210)
			return colour(water, 14);
		return colour(water, 7 + v / 64 + (noise(x, y, 16, a, 20) - 128) / 64);
	});
}

// Glowing rivers between dark crust.
picture lava_picture()
{
	const area a{64, 64};
	return draw(a.w, a.h, [a](int x, int y) {
		const int n = noise(x, y, 16, a, 30);
		int v = wave(4 * x + n / 2) + wave(8 * y + wave(4 * x) / 3 + n / 4);
		if (v < 0)
			v = -v;
		return colour(lava, 15 - v / 18 + grain(x, y, 31) % 2);
	});
}

// A steel plate with rivets and a round red button.
picture button_picture()
{
	return draw(32, 32, [](int x, int y) {
		const int d = dist2(x, y, 32, 32);
		if (d <= 18 * 18)
			return colour(red, 15 - dist2(x, y, 20, 20) / 64);
		if (d <= 22 * 22)
			return colour(steel, x + y < 31 ? 3 : 10);
		for (const int rx : {4, 27})
			for (const int ry : {4, 27})
				if (dist2(x, y, 2 * rx + 1, 2 * ry + 1) <= 9)
					return colour(steel, x <= rx && y <= ry ? 13 : 9);
		if (x < 2 || y < 2)
			return colour(steel, 12);
		if (x > 29 || y > 29)
			return colour(steel, 3);
		return colour(steel, 7 + grain(x, y, 40) % 2);
	});
}

// A lamp: a bright panel in a steel frame.
picture light_picture()
{
	return draw(16, 16, [](int x, int y) {
		if (x < 2 || y < 2 || x > 13 || y > 13)
			return colour(steel, x + y < 15 && x < 14 && y < 14 ? 11 : 4);
		return colour(light, 15 - dist2(x, y, 16, 16) / 40);
	});
}

// Two steel panels with seams and rivets, rust eating into them.
picture rusted_metal()
{
	const area a{128, 64};
	return draw(a.w, a.h, [a](int x, int y) {
		const int px = x % 64;
		const int py = y;
		if (px < 2 || py < 2)
			return colour(steel, 2);
		if (px == 63 || py == 63)
			return colour(steel, 4);
		const int r = fractal(x, y, 32, a, 50);
		for (const int rx : {6, 19, 32, 45, 57})
			for (const int ry : {6, 57})
				for (const auto& [cx, cy] : {std::array<int, 2>{rx, ry}, std::array<int, 2>{ry, rx}}) {
					if (dist2(px, py, 2 * cx + 1, 2 * cy + 1) <= 8)
						return colour(steel, px <= cx && py <= cy ? 13 : 8);
					if (px == cx + 1 && py > cy && py < cy + 9 && r > 110)
						return colour(rust, 6 + (cy + 9 - py) / 3);
				}
		if (r > 160)
			return colour(rust, 4 + (r - 160) / 7 + grain(x, y, 51) % 3 - 1);
		int shade = 7 + grain(0, y, 52) % 2 + (noise(x, y, 16, a, 53) - 128) / 64;
		if (px == 2 || py == 2)
			shade = 11;
		return colour(steel, shade);
	});
}

// Rough rock lit from the upper left, with cracks.
picture rock_picture()
{
	const area a{128, 128};
	return draw(a.w, a.h, [a](int x, int y) {
		const int crack = noise(x, y, 32, a, 60) - 128;
		if (crack > -4 && crack < 4)
			return colour(rock, 2);
		const int relief = fractal(x - 1, y - 1, 32, a, 61) - fractal(x + 1, y + 1, 32, a, 61);
		return colour(rock, 7 + relief / 3 + (fractal(x, y, 32, a, 61) - 128) / 32 + grain(x, y, 62) % 2);
	});
}

// The stripes of a brush that the game never draws.
picture trigger_picture()
{
	return draw(16, 16, [](int x, int y) { return colour(purple, (x + y) / 4 % 2 ? 11 : 4); });
}

// A concrete wall with windows, most of them lit.
picture city_wall()
{
	const area a{64, 64};
	return draw(a.w, a.h, [a](int x, int y) {
		const int in_x = x % 16;
		const int in_y = y % 16;
		if (in_x >= 3 && in_x < 13 && in_y >= 2 && in_y < 12) {
			if (in_x == 3 || in_x == 12 || in_y == 2 || in_y == 11)
				return colour(concrete, 2);
			if (hash(x / 16, y / 16, 70) % 3 != 0)
				return colour(light, 14 - (in_y - 3) / 2);
			return colour(sky, (in_x + in_y) % 7 == 0 ? 6 : 1);
		}
		if (in_y == 12 && in_x >= 2 && in_x < 14)
			return colour(concrete, 11);
		return colour(concrete, 6 + (noise(x, y, 8, a, 71) - 128) / 64 + grain(x, y, 72) % 2);
	});
}

// ---- the texture lump ----------------------------------------------------

std::size_t nearest(const palette& p, int r, int g, int b)
{
	std::size_t best = 0;
	int best_d = -1;
	for (std::size_t i = 0; i < p.size(); i++) {
		const int dr = p[i].r - r;
		const int dg = p[i].g - g;
		const int db = p[i].b - b;
		const int d = dr * dr + dg * dg + db * db;
		if (best_d < 0 || d < best_d) {
			best = i;
			best_d = d;
		}
	}
	return best;
}

// Level 0 and the three smaller levels, each pixel of level k the palette
// colour nearest to the mean of its 2^k x 2^k pixels of level 0.
fixture::bytes mip_levels(const palette& p, const picture& pic)
{
	fixture::bytes out(pic.pixels.begin(), pic.pixels.end());
	const int w = pic.size.w;
	for (int k = 1; k < 4; k++) {
		const int step = 1 << k;
		const int n = step * step;
		for (int y = 0; y < pic.size.h >> k; y++)
			for (int x = 0; x < w >> k; x++) {
				int r = 0, g = 0, b = 0;
				for (int j = 0; j < step; j++)
					for (int i = 0; i < step; i++) {
						const std::size_t at = static_cast<std::size_t>((y * step + j) * w + x * step + i);
						const rgb& c = p[pic.pixels[at]];
						r += c.r;
						g += c.g;
						b += c.b;
					}
				out.push_back(static_cast<unsigned char>(
					nearest(p, (r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n)));
			}
	}
	return out;
}

// A name field from a literal that may hold zero bytes; its length is the
// literal's, without the terminator that the compiler adds.
template <std::size_t N>
std::string field(const char (&text)[N])
{
	static_assert(N - 1 <= 16, "a texture name field holds 16 bytes");
	return std::string(text, N - 1);
}

fixture::texture tex(const std::string& name, const picture& pic)
{
	static const palette p = make_palette();
	fixture::texture t;
	t.name = name;
	t.width = static_cast<std::uint32_t>(pic.size.w);
	t.height = static_cast<std::uint32_t>(pic.size.h);
	t.mips = mip_levels(p, pic);
	return t;
}

fixture::texture missing()
{
	fixture::texture t;
	t.missing = true;
	return t;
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
		tex(field("stone\0rs\\Michel\0"), stone_wall()),
		tex("sky4", sky_picture(sky, cloud, 10)),
		missing(),
		tex(field("*water0\0e1m1\0\0\0\0"), water_picture()),
		tex("+0button", button_picture()),
	}, layout(32, 16)).data;
}

fixture::bytes example_package()
{
	const fixture::bytes start = fixture::make_map({
		tex(field("brick1\0_brown\0\0\0"), brick_wall()),
		tex("sky4", sky_picture(sky, cloud, 10)),
		tex(field("*water0\0e1m1\0\0\0\0"), water_picture()),
		missing(),
		tex(field("+0button\0ase\\qu\0"), button_picture()),
		tex("tlight11", light_picture()),
	}, layout(48, 8)).data;

	const fixture::bytes e1m1 = fixture::make_map({
		tex("metal5_8_rusted1", rusted_metal()),
		tex(field("rock3_8\0\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"), rock_picture()),
		missing(),
		missing(),
		tex("trigger", trigger_picture()),
	}, layout(16, 24)).data;

	const fixture::bytes dm3 = fixture::make_map({
		tex("city4_6", city_wall()),
		tex("sky1", sky_picture(dusk, light, 80)),
		tex("*lava1", lava_picture()),
	}, layout(0, 0)).data;

	fixture::bytes progs(64, 0);
	fixture::put_le32(progs, 0, 6);

	return fixture::make_pak({
		{"maps/start.bsp", start},
		{"progs.dat", progs},
		{"maps/e1m1.bsp", e1m1},
		{"gfx/readme.txt", fixture::text("An example package made by make_examples of miptools.\n")},
		{"gfx/palette.lmp", palette_bytes(make_palette())},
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
		fixture::write_file(folder + "/palette.lmp", palette_bytes(make_palette()));
	} catch (const std::exception& e) {
		std::fprintf(stderr, "make_examples: %s\n", e.what());
		return 1;
	}
	return 0;
}
