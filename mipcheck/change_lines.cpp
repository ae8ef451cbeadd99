// The change lines: a texture name field as stored and as cleaning leaves
// it, escaped so that no byte read from the file reaches the output raw.
#include "mipcheck/change_lines.h"

#include <cstring>
#include <string_view>

namespace mipcheck {

void append_escaped(std::string& out, const char* bytes, std::size_t n)
{
	static const char hex[] = "0123456789abcdef";
	for (std::size_t i = 0; i < n; i++) {
		// Through unsigned char, since where char is signed a byte of 0x80 or more would turn
		// negative and index hex out of range below.
		const unsigned char c = static_cast<unsigned char>(bytes[i]);
		if (c == 0) {
			out += "\\0";
		} else if (c == '\\' || c == '"') {
			out += '\\';
			out += static_cast<char>(c);
		} else if (c < 0x20 || c >= 0x7F) {
			out += "\\x";
			out += hex[c >> 4];
			out += hex[c & 0xF];
		} else {
			out += static_cast<char>(c);
		}
	}
}

// Drops only the zeros at the end, so bytes left behind an inner zero still show: the 16 bytes
// "stone\0rs\\Michel\0" give 15, and a field of zeros gives 0.
std::size_t stored_length(const char* field)
{
	std::size_t stored = MIPTEX_NAME_SIZE;
	while (stored > 0 && field[stored - 1] == 0)
		stored--;
	return stored;
}

name_change changed_name(const header_write& w)
{
	// The explicit length carries inner zeros into the string; a bare pointer would stop at the
	// first.
	return {std::string(w.original, stored_length(w.original)),
	        std::string(w.name(), field_name_length(w.name(), MIPTEX_NAME_SIZE))};
}

void append_change_line(std::string& line, const name_change& change)
{
	line += '"';
	append_escaped(line, change.from.data(), change.from.size());
	line += "\" becomes \"";
	append_escaped(line, change.to.data(), change.to.size());
	line += "\"\n";
}

// Empty when cleaning leaves the field as it is; process_bspfile relies on that to skip the header
// and not count it as changed.
std::string change_line(const char (&field)[MIPTEX_NAME_SIZE])
{
	miptex_t header{};
	std::memcpy(header.name, field, MIPTEX_NAME_SIZE);
	const header_write w = clean_header(0, header);
	std::string line;
	if (w.changes())
		append_change_line(line, changed_name(w));
	return line;
}

} // namespace mipcheck
