// The programs' shared text.
#include "common/text_face.h"

#include <cstring>

#include "common/messages.h"

void print_banner(writer& out, const tool_flavour& tool)
{
	out.format("%s\n", tool.name);
	out.write("Part of miptools, free software under the MIT license.\n\n");
}

void print_usage(writer& out, const tool_flavour& tool)
{
	out.format("Usage: %s <bsp or pak file>\n", tool.name);
	out.write(MIPTOOLS_CONTACT_TEXT);
}

void copy_shown_name(char* dst, const char* src, std::size_t n, bool terminal)
{
	if (!terminal) {
		std::memcpy(dst, src, n);
		return;
	}
	for (std::size_t i = 0; i < n; i++) {
		const unsigned char c = static_cast<unsigned char>(src[i]);
		dst[i] = (c < 0x20 || c == 0x7F) ? '?' : src[i];
	}
}

void walk_text::processing(const char* path)
{
	// One write; copied where it fits, at a fraction of the cost of
	// printf's parse of the format, and formatted when the path is long.
	static constexpr char head[] = "*** Processing \"";
	char line[256];
	const std::size_t n = std::strlen(path);
	if (n > sizeof line - (sizeof head - 1) - 2) {
		out_.format("*** Processing \"%s\"\n", path);
		return;
	}
	std::memcpy(line, head, sizeof head - 1);
	char* p = line + sizeof head - 1;
	std::memcpy(p, path, n);
	p += n;
	*p++ = '"';
	*p++ = '\n';
	out_.write(line, static_cast<std::size_t>(p - line));
}

void walk_text::file_failed(const error& e)
{
	write_error(out_, error_prefix(e.code), e);
}

void walk_text::map_begins(const map_place& place)
{
	// One write, as a terminal shows the line while the map is read.
	static constexpr char head[] = "Found map \"";
	char line[sizeof head - 1 + PACKFILE_NAME_SIZE + 2];
	std::memcpy(line, head, sizeof head - 1);
	char* p = line + sizeof head - 1;
	copy_shown_name(p, place.name, place.name_length, out_.terminal());
	p += place.name_length;
	*p++ = '"';
	*p++ = ' ';
	out_.write(line, static_cast<std::size_t>(p - line));
}

void walk_text::map_ends(const map_place&)
{
	out_.write("\n");
}
