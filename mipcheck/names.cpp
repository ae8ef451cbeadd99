// The change lines: a texture name field as stored and as cleaning leaves
// it, escaped so that no byte read from the file reaches the output raw.
#include "mipcheck/mipcheck.h"

#include <cstring>

namespace mipcheck {

void append_escaped(std::string& out, const char* bytes, std::size_t n)
{
	static const char hex[] = "0123456789abcdef";
	for (std::size_t i = 0; i < n; i++) {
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

name_change changed_name(const header_write& w)
{
	std::size_t stored = MIPTEX_NAME_SIZE;
	while (stored > 0 && w.original[stored - 1] == 0)
		stored--;
	return {std::string(w.original, stored),
	        std::string(w.name(), field_name_length(w.name(), MIPTEX_NAME_SIZE))};
}

std::string change_line(const header_write& w)
{
	return w.changes() ? change_line(changed_name(w)) : "";
}

std::string change_line(const name_change& c)
{
	std::string line = "\"";
	append_escaped(line, c.from.data(), c.from.size());
	line += "\" becomes \"";
	append_escaped(line, c.to.data(), c.to.size());
	line += "\"\n";
	return line;
}

std::string change_line(const char (&field)[MIPTEX_NAME_SIZE])
{
	miptex_t header{};
	std::memcpy(header.name, field, MIPTEX_NAME_SIZE);
	return change_line(clean_header(0, header));
}

} // namespace mipcheck
