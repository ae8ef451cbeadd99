// The names and words that the page makes of what it is given: the members
// of its zips (a name again gets " (2)" before its extension), the file
// name of a texture's picture, and the words typed into its filter, folded
// as the search key of a texture is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace web {

// The 26 ASCII capitals as small letters, every other byte as it is: the
// search key of a name and the filter's words alike.
void fold_ascii_capitals(std::string& text);

// The file name of a texture's picture as PNG: the name as the game reads
// it with control bytes, bytes from 0x80 and the characters that Windows
// forbids in file names made '_' (an empty name is "_"), then ".png".
std::string png_file_name(std::string_view game_name);

// The names of one zip's members, in order: a name taken before gets
// " (2)" before its extension (the part from the last '.' of its last path
// component, where that '.' does not begin it), or at its end where it has
// none; " (3)" where that is taken too, and so on.
class member_names {
public:
	std::string take(std::string_view name);

private:
	std::unordered_set<std::string> used_;
};

// The words of the filter as typed (UTF-8): split at ASCII white space,
// the 26 ASCII capitals made small letters, every other character as it is
// (a key holds each byte of a name as the code point of its value).
std::vector<std::string> filter_words(std::string_view typed);

// The strings of a JSON array of strings (as JSON.stringify writes one),
// each as UTF-8, a lone surrogate as U+FFFD; none where the text is not
// such an array.
std::optional<std::vector<std::string>> json_strings(std::string_view json);

} // namespace web
