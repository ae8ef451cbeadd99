// The shared layer's table of texts.
#include "common/messages.h"

#include <cstdio>

const char* error_text(error_code code)
{
	switch (code) {
	case error_code::open_denied:
		return "can not access file - write protected or a directory?";
	case error_code::not_found:
		return "file not found";
	case error_code::unknown_type:
		return "fileformat #%i can not be processed, please contact the author";
	case error_code::signature_unread:
		// The cleaner reports the short read, then the mismatch.
		return "couldn't read fileformat header\n"
		       "Error: mismatch of extension and fileformat (something has changed during run)";
	case error_code::mismatch:
		return "mismatch of extension and fileformat";
	case error_code::mismatch_in_run:
		return "mismatch of extension and fileformat (something has changed during run)";
	case error_code::pack_header:
		return "couldn't read pack header";
	case error_code::directory_alloc:
		return "couldn't allocate memory for directory structure";
	case error_code::directory_read:
		return "couldn't read pack directory";
	case error_code::bsp_header:
		return "couldn't read bsp header";
	case error_code::bsp_version:
		return "unknown BSP version";
	case error_code::texture_count:
		return "couldn't read number of textures";
	case error_code::offsets_alloc:
		return "couldn't allocate memory for texture offsets";
	case error_code::offsets_read:
		return "couldn't read texture offsets";
	case error_code::headers_alloc:
		return "couldn't allocate memory for texture headers";
	case error_code::headers_read:
		return "couldn't read texture headers";
	case error_code::header_write:
		return "couldn't write texture header";
	default:
		break;
	}
	return nullptr;
}

const char* error_prefix(error_code code)
{
	return code == error_code::open_denied || code == error_code::not_found ? "Warning: "
	                                                                        : "Error: ";
}

void write_error(writer& out, const char* prefix, const error& e)
{
	// One write for the whole line, as a terminal gets the others.
	const char* text = error_text(e.code);
	char line[256];
	int n = std::snprintf(line, sizeof line, "%s", prefix);
	if (text && n >= 0 && static_cast<std::size_t>(n) < sizeof line)
		n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), text, // NOLINT(clang-diagnostic-format-nonliteral)
		                   e.context);
	if (n < 0 || static_cast<std::size_t>(n) + 1 >= sizeof line)
		return; // no text of the table is that long
	line[n++] = '\n';
	out.write(line, static_cast<std::size_t>(n));
}
