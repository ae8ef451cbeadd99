// The checker's table of texts.
#include "mipcheck/messages.h"

#include <cstdio>

#include "common/messages.h"

namespace mipcheck {

const char* check_error_text(error_code code)
{
	switch (code) {
	case error_code::size_unknown:
		return "the length of the file cannot be told";
	case error_code::short_map:
		return "the map is shorter than its 124-byte header";
	case error_code::entry_beyond:
		return "the map's entry reaches beyond the end of the package";
	case error_code::lump_negative:
		return "lump %d has a negative length";
	case error_code::lump_before_map:
		return "lump %d starts before the map";
	case error_code::lump_beyond:
		return "lump %d reaches beyond the end of the map";
	case error_code::lump_unread:
		return "couldn't read lump %d";
	case error_code::folder_empty:
		return "no .bsp or .pak file in this folder";
	case error_code::folder_unreadable:
		return "this folder could not be read whole";
	case error_code::out_of_memory:
		return "couldn't allocate memory";
	default:
		break;
	}
	return error_text(code);
}

std::string error_message(const error& e)
{
	const char* text = check_error_text(e.code);
	if (!text)
		return "";
	char line[160];
	std::snprintf(line, sizeof line, text, e.context); // NOLINT(clang-diagnostic-format-nonliteral)
	return line;
}

} // namespace mipcheck
