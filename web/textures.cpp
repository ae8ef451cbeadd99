// A texture's details for the page's grid and open view, from the header
// that the read phase kept.
#include "web/textures.h"

#include "mipcheck/json.h"
#include "mipcheck/mipcheck.h"
#include "web/names.h"

#include <string_view>

namespace web {

// The text starts with a comma and closes no brace, so `out` must already hold an open JSON object
// with at least one member.
std::string append_texture_details(std::string& out, const miptex_t& tex, const texture_place& place)
{
	static const char hex[] = "0123456789abcdef";
	const std::size_t game = field_name_length(tex.name, MIPTEX_NAME_SIZE);
	std::string key(tex.name, game);
	fold_ascii_capitals(key);
	out += ",\"key\":";
	mipcheck::append_json_string(out, key);
	out += ",\"field\":\"";
	for (std::size_t i = 0; i < MIPTEX_NAME_SIZE; i++) {
		const unsigned char b = static_cast<unsigned char>(tex.name[i]);
		out += hex[b >> 4];
		out += hex[b & 0xF];
	}
	out += "\",\"kinds\":\"";
	// A field holding "ab", a zero, "x" and then zeros gives "nnzs" followed by twelve z.
	for (std::size_t i = 0; i < MIPTEX_NAME_SIZE; i++) {
		if (game == MIPTEX_NAME_SIZE)
			out += i + 1 == MIPTEX_NAME_SIZE ? 'd' : 'n';
		else if (i < game)
			out += 'n';
		else
			out += tex.name[i] == 0 ? 'z' : 's';
	}
	std::string png = png_file_name(std::string_view(tex.name, game));
	out += "\",\"png\":";
	mipcheck::append_json_string(out, png);
	out += ",\"mips\":[";
	for (int k = 1; k <= 3; k++) {
		if (k > 1)
			out += ',';
		// Halved once per level, rounding down: 64 by 16 gives 32 by 8, 16 by 4 and 8 by 2. A side
		// that reaches 0 makes the level null.
		const std::int64_t w = static_cast<std::int64_t>(tex.width >> k);
		const std::int64_t h = static_cast<std::int64_t>(tex.height >> k);
		const std::int64_t pos = place.at + static_cast<std::int64_t>(tex.offsets[k]);
		const std::int64_t end = pos + w * h;
		// Offsets count from the header, and 0 means no level. `end` is one past the last pixel,
		// so it may equal a limit; a negative file size skips that limit.
		const bool drawn = place.pictured && tex.offsets[k] != 0 && w >= 1 && h >= 1 && pos >= place.lump_start &&
		                   end <= place.lump_end && (place.file_size < 0 || end <= place.file_size);
		out += drawn ? std::to_string(pos) : "null";
	}
	out += ']';
	return png;
}

std::string byte_texts()
{
	std::string out = "[";
	for (int b = 0; b < 256; b++) {
		if (b > 0)
			out += ',';
		const char c = static_cast<char>(b);
		std::string text;
		// Escaped twice: byte 0 becomes `\0` for display, then JSON doubles the backslash.
		mipcheck::append_escaped(text, &c, 1);
		mipcheck::append_json_string(out, text);
	}
	out += ']';
	return out;
}

} // namespace web
