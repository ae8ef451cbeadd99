// The lister's texture line, formatted by hand for speed, against the printf
// format it replaces, over names and numbers at the edges of that format.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mipview/mipview.h"

namespace {

std::string by_printf(const miptex_t& tex)
{
	char buf[256];
	const int n = std::snprintf(buf, sizeof buf, "\"%-56.*s\" %5i %5i\n",
	                            static_cast<int>(field_name_length(tex.name, MIPTEX_NAME_SIZE)),
	                            tex.name, static_cast<int>(static_cast<std::int32_t>(tex.width)),
	                            static_cast<int>(static_cast<std::int32_t>(tex.height)));
	return std::string(buf, static_cast<std::size_t>(n));
}

} // namespace

TEST(TextureLine, SameBytesAsThePrintfFormat)
{
	struct row {
		std::string name; // raw field bytes, padded with zeros to 16
		std::uint32_t width, height;
	};
	const row rows[] = {
		{"wall", 64, 64},
		{std::string("stone\0rs\\Michel", 15), 1, 99999},
		{"sixteen_bytes_xx", 0, 100000},     // no zero byte; six digits push right
		{std::string("\0abc", 4), 12345, 7}, // empty name
		{"\xE9t\xE9\x7F\x01", 0xFFFFFFFF, 0x80000000}, // raw bytes; -1 and INT_MIN
		{"x", 0x7FFFFFFF, 0xFFFF0000},
	};
	for (const row& r : rows) {
		miptex_t tex{};
		std::string field = r.name;
		field.resize(MIPTEX_NAME_SIZE, '\0');
		field.copy(tex.name, MIPTEX_NAME_SIZE);
		tex.width = r.width;
		tex.height = r.height;
		char line[mipview::TEXTURE_LINE_MAX];
		const std::size_t n = mipview::format_texture_line(tex, line, false);
		EXPECT_EQ(std::string(line, n), by_printf(tex)) << "name " << r.name;
	}
}

// For a terminal each control byte of the name (below 0x20, and 0x7F) is
// one '?', so the line keeps its length; every other byte stands.
TEST(TextureLine, ControlBytesShowAsQuestionMarksOnATerminal)
{
	const struct {
		std::string name;
		std::string shown;
	} rows[] = {
		{"\x1b[2J\x07\x7f\x01", "?[2J???"},
		{"\x1f\x20\x7e\x7f\x80\xff\t\r\b", "? ~?\x80\xff???"},
		{"sixteen_bytes_\x1b\x7f", "sixteen_bytes_??"},
		{"wall", "wall"},
	};
	for (const auto& r : rows) {
		miptex_t tex{};
		std::string field = r.name;
		field.resize(MIPTEX_NAME_SIZE, '\0');
		field.copy(tex.name, MIPTEX_NAME_SIZE);
		tex.width = 64;
		tex.height = 8;
		char line[mipview::TEXTURE_LINE_MAX];
		const std::size_t n = mipview::format_texture_line(tex, line, true);
		miptex_t shown{};
		r.shown.copy(shown.name, MIPTEX_NAME_SIZE);
		shown.width = 64;
		shown.height = 8;
		EXPECT_EQ(std::string(line, n), by_printf(shown)) << "name " << r.shown;
		EXPECT_EQ(std::string(line, mipview::format_texture_line(tex, line, false)), by_printf(tex));
	}
}
