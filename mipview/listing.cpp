// The lister's map handler: reads the texture lump's offset table and every
// present texture header of one map into memory, then prints them. A map
// that cannot be read whole is reported in one line and listed not at all.
#include "mipview/mipview.h"

#include <cstdio>
#include <cstring>

#include "common/output.h"
#include "common/mapread.h"

namespace mipview {

namespace {

// A signed decimal number right-aligned in five columns, as "%5i" prints it.
// Digits by hand: with std::to_chars the whole listing of the benchmark's
// package took 2.5 % longer.
char* put_number(char* p, std::int32_t v)
{
	char digits[10];
	int n = 0;
	std::uint32_t u = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
	do {
		digits[n++] = static_cast<char>('0' + u % 10);
		u /= 10;
	} while (u != 0);
	for (int k = n + (v < 0 ? 1 : 0); k < 5; k++)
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
	p = put_number(p, static_cast<std::int32_t>(tex.width));
	*p++ = ' ';
	p = put_number(p, static_cast<std::int32_t>(tex.height));
	*p++ = '\n';
	return static_cast<std::size_t>(p - line);
}

map_summary lister::process_bspfile(stream& data, const map_place& place)
{
	const map_textures m = read_map(data, place.bspofs);
	map_summary summary;
	summary.failed = m.failed;
	if (m.failed != read_step::none) {
		out_printf("Error: %s", read_step_text(m.failed));
		return summary;
	}
	summary.present = m.present;

	out_printf("%li texture entries with %li textures\n", static_cast<long>(m.nummiptex),
	            static_cast<long>(m.present));
	// Formatted by hand and printed with one fwrite: printf's parsing of the
	// format cost a fifth of the run on large packages.
	char line[TEXTURE_LINE_MAX];
	const bool terminal = output_is_terminal();
	std::FILE* out = output();
	for (std::int32_t k = 0; k < m.present; k++) {
		const std::size_t n =
			format_texture_line(m.headers[static_cast<std::size_t>(k)], line, terminal);
		std::fwrite(line, 1, n, out);
	}
	return summary;
}

} // namespace mipview
