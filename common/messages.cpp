// The shared layer's table of texts.
#include "common/messages.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// By code, from none up to the checker's own codes.
constexpr const char* texts[] = {
	nullptr, // none
	"can not access file - write protected or a directory?",
	"file not found",
	"fileformat #%i can not be processed, please contact the author",
	// The cleaner reports the short read, then the mismatch: one text of
	// two lines.
	"couldn't read fileformat header\n" // NOLINT(bugprone-suspicious-missing-comma)
	"Error: mismatch of extension and fileformat (something has changed during run)",
	"mismatch of extension and fileformat",
	"mismatch of extension and fileformat (something has changed during run)",
	"couldn't read pack header",
	"couldn't allocate memory for directory structure",
	"couldn't read pack directory",
	nullptr, // close_failed: nothing printed
	"couldn't read bsp header",
	"unknown BSP version",
	"couldn't read number of textures",
	"couldn't allocate memory for texture offsets",
	"couldn't read texture offsets",
	"couldn't allocate memory for texture headers",
	"couldn't read texture headers",
	"couldn't write texture header",
};
static_assert(std::size(texts) == static_cast<std::size_t>(error_code::size_unknown));

} // namespace

const char* error_text(error_code code)
{
	const auto i = static_cast<std::size_t>(code);
	return i < std::size(texts) ? texts[i] : nullptr;
}

const char* error_prefix(error_code code)
{
	return code == error_code::open_denied || code == error_code::not_found ? "Warning: "
	                                                                        : "Error: ";
}

void write_error(writer& out, const char* prefix, const error& e)
{
	// One write for the whole line, as a terminal gets the others. Only a
	// text that takes the context is formatted; the others are copied, at a
	// fraction of the cost of snprintf's parse of a format. The line goes
	// out with its length, never as a string, so it needs no zero byte.
	const char* text = error_text(e.code);
	char line[256];
	std::size_t n = std::strlen(prefix);
	if (n >= sizeof line)
		return;
	std::memcpy(line, prefix, n); // NOLINT(bugprone-not-null-terminated-result)
	if (text && std::strchr(text, '%')) {
		const int k = std::snprintf(line + n, sizeof line - n, text, // NOLINT(clang-diagnostic-format-nonliteral)
		                            e.context);
		if (k < 0)
			return;
		n += static_cast<std::size_t>(k);
	} else if (text) {
		const std::size_t k = std::strlen(text);
		if (k >= sizeof line - n)
			return;
		std::memcpy(line + n, text, k); // NOLINT(bugprone-not-null-terminated-result)
		n += k;
	}
	if (n + 1 >= sizeof line)
		return; // no text of the table is that long
	line[n++] = '\n';
	out.write(line, n);
}
