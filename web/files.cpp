// The page's rules for the files given to it, beside the tools' own: which
// files of a folder it takes, and how it names the palette in use.
#include "web/files.h"

#include "common/classify.h"

namespace web {

bool taken_from_folder(std::string_view path, bool palette)
{
	return palette || chk_extension(path) != FILEFORMAT_NONE;
}

std::string palette_source(std::string_view from)
{
	return "colours from " + std::string(from);
}

} // namespace web
