// The lister's text: a map that cannot be read whole is reported in one line
// and listed not at all.
#include <cstring>

#include "common/messages.h"
#include "common/text_face.h"
#include "mipview/mipview.h"

namespace mipview {

namespace {

// A signed decimal number right-aligned in width columns, as "%5i" prints it
// for a width of 5. Digits by hand: with std::to_chars the whole listing of
// the benchmark's package took 2.5 % longer.
template <int width>
char* put_number(char* p, std::int32_t v)
{
	char digits[10];
	int n = 0;
	std::uint32_t u = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
	do {
		digits[n++] = static_cast<char>('0' + u % 10);
		u /= 10;
	} while (u != 0);
	for (int k = n + (v < 0 ? 1 : 0); k < width; k++)
		*p++ = ' ';
	if (v < 0)
		*p++ = '-';
	while (n > 0)
		*p++ = digits[--n];
	return p;
}

} // namespace

std::size_t format_texture_line(const miptex_t& tex, char (&line)[TEXTURE_LINE_MAX], bool terminal)
{
	const std::size_t len = field_name_length(tex.name, MIPTEX_NAME_SIZE);
	char* p = line;
	*p++ = '"';
	copy_shown_name(p, tex.name, len, terminal);
	std::memset(p + len, ' ', 56 - len);
	p += 56;
	*p++ = '"';
	*p++ = ' ';
	p = put_number<5>(p, static_cast<std::int32_t>(tex.width));
	*p++ = ' ';
	p = put_number<5>(p, static_cast<std::int32_t>(tex.height));
	*p++ = '\n';
	return static_cast<std::size_t>(p - line);
}

void listing_text::map_listed(const map_textures& m)
{
	if (m.failed) {
		write_error(out_, "Error: ", m.failed);
		return;
	}
	// As "%li texture entries with %li textures\n" prints it, by hand like
	// the texture lines.
	static constexpr char entries[] = " texture entries with ";
	static constexpr char textures[] = " textures\n";
	char head[std::size_t{2} * 11 + sizeof entries + sizeof textures];
	char* p = put_number<1>(head, m.nummiptex);
	std::memcpy(p, entries, sizeof entries - 1);
	p = put_number<1>(p + sizeof entries - 1, m.present);
	std::memcpy(p, textures, sizeof textures - 1);
	out_.write(head, static_cast<std::size_t>(p + sizeof textures - 1 - head));
	// Formatted by hand and written whole: printf's parsing of the format
	// cost a fifth of the run on large packages.
	char line[TEXTURE_LINE_MAX];
	const bool terminal = out_.terminal();
	m.for_each_present(
		[&](std::int32_t i) { out_.write(line, format_texture_line(m.header(i), line, terminal)); });
}

} // namespace mipview
