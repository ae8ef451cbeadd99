// Which of the files that the page is given it checks, and the words that
// name the palette in use.
#pragma once

#include <string>
#include <string_view>

namespace web {

// True for a file found under a folder given that the page takes: a map or
// a package by its name's ending, as mipcheck walks a folder, or a palette
// given alone.
bool taken_from_folder(std::string_view path, bool palette);

// The line that names the palette in use, from where it lies
// ("pak0.pak: gfx/palette.lmp", or the file's name).
std::string palette_source(std::string_view from);

} // namespace web
