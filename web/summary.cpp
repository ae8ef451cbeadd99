// The words of the page's summary, made here so that the page's script only
// places them (web/INTERFACE.md).
#include "web/summary.h"

#include <emscripten.h>

#include "mipcheck/messages.h"
#include "web/textures.h"

namespace web {

namespace {

// Program text as the page shows it: anything but printable ASCII as '?'.
std::string printable(std::string text)
{
	for (char& ch : text) {
		const unsigned char c = static_cast<unsigned char>(ch);
		if (c < 0x20 || c >= 0x7F)
			ch = '?';
	}
	return text;
}

} // namespace

std::string verdict_phrase(const mipcheck::map_outcome& o)
{
	switch (o.last) {
	case mipcheck::verdict::unknown:
		return "unknown: its records overlap";
	case mipcheck::verdict::wash_error:
		if (o.failed)
			return "refused: " + printable(mipcheck::error_message(o.failed));
		return "refused: mipwash reports an error for it";
	case mipcheck::verdict::stopped:
		return "stopped: mipwash stops at an earlier error";
	case mipcheck::verdict::clean:
		return "clean";
	case mipcheck::verdict::changes:
		break;
	}
	const std::int32_t k = o.changed;
	return "needs cleaning: " + std::to_string(k) + (k == 1 ? " name changes" : " names change");
}

} // namespace web

extern "C" {

// Made once: nothing in it depends on a file.
EMSCRIPTEN_KEEPALIVE const char* miptools_words()
{
	static std::string words;
	if (words.empty()) {
		words = "{\"all\":\"all maps\","
		        "\"verdicts\":{\"changes\":\"need cleaning\",\"clean\":\"clean\",\"unknown\":\"unknown\","
		        "\"refused\":\"refused\",\"stopped\":\"stopped\"},"
		        "\"statuses\":[\"files of status 0, nothing to clean\",\"files of status 1, cleaning changes bytes\","
		        "\"files of status 2, not checked in full\"],"
		        "\"kinds\":{\"n\":\"the name\",\"z\":\"zero\",\"s\":\"stale: cleaning makes it zero\","
		        "\"d\":\"the 16th character: cleaning drops it\"},"
		        "\"unchanged\":\"cleaning leaves the name as it is\","
		        "\"save_all\":\"Save all cleaned copies\","
		        "\"save_png\":\"Save as PNG\",\"save_pngs\":\"Save the pictures (a zip of PNGs)\","
		        "\"checksums_note\":\"Cleaning changes a map's checksums: a server and every player must have "
		        "the same cleaned file (or give it a new name).\","
		        "\"bytes\":";
		words += web::byte_texts();
		words += '}';
	}
	return words.c_str();
}

} // extern "C"
