// The checker's table of texts.
#include "mipcheck/messages.h"

#include <cstddef>
#include <cstdio>
#include <iterator>

#include "common/messages.h"

namespace mipcheck {

namespace {

// By code, from the checker's first.
constexpr const char* texts[] = {
	"the length of the file cannot be told",
	"the map is shorter than its 124-byte header",
	"the map's entry reaches beyond the end of the package",
	"lump %d has a negative length",
	"lump %d starts before the map",
	"lump %d reaches beyond the end of the map",
	"couldn't read lump %d",
	"no .bsp or .pak file in this folder",
	"this folder could not be read whole",
	"couldn't allocate memory",
};
constexpr auto first = static_cast<std::size_t>(error_code::size_unknown);
// A text is found by its code minus first, so the table must keep the order of the enum. This
// check catches a missing or surplus text, but not two that are swapped.
static_assert(first + std::size(texts) == static_cast<std::size_t>(error_code::end));

} // namespace

const char* check_error_text(error_code code)
{
	const auto i = static_cast<std::size_t>(code);
	return i >= first && i - first < std::size(texts) ? texts[i - first] : error_text(code);
}

std::string error_message(const error& e)
{
	const char* text = check_error_text(e.code);
	if (!text)
		return "";
	char line[160];
	// A text without %d leaves the context unused, which printf allows. A message over 159
	// characters is cut, still with its closing zero byte.
	std::snprintf(line, sizeof line, text, e.context); // NOLINT(clang-diagnostic-format-nonliteral)
	return line;
}

} // namespace mipcheck
