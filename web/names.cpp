// The page's zip member names, picture file names and filter words (see
// web/names.h). Standard C++ and common/ alone, so that the native tests
// hold them.
#include "web/names.h"

#include <cstdint>

#include "common/classify.h"

namespace web {

void fold_ascii_capitals(std::string& text)
{
	for (char& c : text)
		c = ascii_lower(c);
}

std::string png_file_name(std::string_view game_name)
{
	// Each offending byte becomes one '_', so the length stays the same and the result is plain
	// ASCII: a name of the bytes 'a', 0xE9, '?' gives "a__.png".
	std::string png(game_name);
	for (char& ch : png) {
		const unsigned char c = static_cast<unsigned char>(ch);
		if (c < 0x20 || c >= 0x7F || std::string_view("<>:\"/\\|?*").find(ch) != std::string_view::npos)
			ch = '_';
	}
	if (png.empty())
		png = "_";
	return png + ".png";
}

std::string member_names::take(std::string_view name)
{
	std::string member(name);
	const std::size_t slash = name.rfind('/');
	// A '.' counts only past the first character of the last component. "maps/a.bsp" has base 5
	// and dot 6 and splits before ".bsp"; in "v1.2/readme" the dot lies before base, and in
	// "x/.cfg" it equals base, so there the number goes at the end.
	const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
	std::size_t dot = name.rfind('.');
	if (dot == std::string_view::npos || dot <= base)
		dot = name.size();
	// Every try is built from name, not from the last try, so numbers don't pile up. Names made
	// here count as taken too: after "a.png" twice, a given "a (2).png" becomes "a (2) (2).png".
	for (int n = 2; used_.count(member) != 0; n++)
		member = std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(name.substr(dot));
	used_.insert(member);
	return member;
}

std::vector<std::string> filter_words(std::string_view typed)
{
	std::vector<std::string> words;
	std::string word;
	for (const char c : typed) {
		// These are all ASCII, so a split can't fall inside a multi-byte UTF-8 character. Runs of
		// white space give no empty words.
		if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
			if (!word.empty())
				words.push_back(std::move(word));
			// A moved-from string has no specified content, so it is emptied before the next word.
			word.clear();
		} else {
			word += c;
		}
	}
	if (!word.empty())
		words.push_back(std::move(word));
	for (std::string& w : words)
		fold_ascii_capitals(w);
	return words;
}

namespace {

// cp must be at most 0x10FFFF and no surrogate, which string() sees to. U+20AC takes the third
// branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp)
{
	if (cp < 0x80) {
		out += static_cast<char>(cp);
	} else if (cp < 0x800) {
		out += static_cast<char>(0xC0 | (cp >> 6));
		out += static_cast<char>(0x80 | (cp & 0x3F));
	} else if (cp < 0x10000) {
		out += static_cast<char>(0xE0 | (cp >> 12));
		out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (cp & 0x3F));
	} else {
		out += static_cast<char>(0xF0 | (cp >> 18));
		out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
		out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (cp & 0x3F));
	}
}

// A JSON text's reader, from its start on.
class json_reader {
public:
	// Only a view is kept: the text must outlive the reader.
	explicit json_reader(std::string_view text) : text_(text) {}

	void skip_space()
	{
		while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
			at_++;
	}
	// On a mismatch only white space is passed, so a caller can try one character and then
	// another.
	bool take(char c)
	{
		skip_space();
		if (at_ < text_.size() && text_[at_] == c) {
			at_++;
			return true;
		}
		return false;
	}
	bool done()
	{
		skip_space();
		return at_ == text_.size();
	}
	std::optional<std::string> string()
	{
		if (!take('"'))
			return std::nullopt;
		std::string out;
		while (at_ < text_.size()) {
			const char c = text_[at_++];
			if (c == '"')
				return out;
			// Without the cast, UTF-8 bytes from 0x80 would be negative where char is signed and
			// be refused as control bytes.
			if (static_cast<unsigned char>(c) < 0x20)
				return std::nullopt;
			if (c != '\\') {
				out += c;
				continue;
			}
			if (at_ >= text_.size())
				return std::nullopt;
			const char e = text_[at_++];
			switch (e) {
			case '"':
			case '\\':
			case '/':
				out += e;
				break;
			case 'b':
				out += '\b';
				break;
			case 'f':
				out += '\f';
				break;
			case 'n':
				out += '\n';
				break;
			case 'r':
				out += '\r';
				break;
			case 't':
				out += '\t';
				break;
			case 'u': {
				const std::optional<std::uint32_t> unit = hex4();
				if (!unit)
					return std::nullopt;
				std::uint32_t cp = *unit;
				if (cp >= 0xD800 && cp < 0xDC00) {
					// A high surrogate: a pair where a low one follows.
					const std::size_t back = at_;
					std::optional<std::uint32_t> low;
					if (at_ + 1 < text_.size() && text_[at_] == '\\' && text_[at_ + 1] == 'u') {
						at_ += 2;
						low = hex4();
					}
					if (low && *low >= 0xDC00 && *low < 0xE000) {
						// Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
						// 0x200 = 0x1F600.
						cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
					} else {
						at_ = back;
						cp = 0xFFFD;
					}
				} else if (cp >= 0xDC00 && cp < 0xE000) {
					cp = 0xFFFD;
				}
				append_utf8(out, cp);
				break;
			}
			default:
				return std::nullopt;
			}
		}
		// The text ended before the closing quote.
		return std::nullopt;
	}

private:
	std::optional<std::uint32_t> hex4()
	{
		if (at_ + 4 > text_.size())
			return std::nullopt;
		std::uint32_t v = 0;
		for (int i = 0; i < 4; i++) {
			const char h = text_[at_++];
			v <<= 4;
			if (h >= '0' && h <= '9')
				v |= static_cast<std::uint32_t>(h - '0');
			else if (h >= 'a' && h <= 'f')
				v |= static_cast<std::uint32_t>(h - 'a' + 10);
			else if (h >= 'A' && h <= 'F')
				v |= static_cast<std::uint32_t>(h - 'A' + 10);
			else
				return std::nullopt;
		}
		return v;
	}

	std::string_view text_;
	std::size_t at_ = 0;
};

} // namespace

std::optional<std::vector<std::string>> json_strings(std::string_view json)
{
	json_reader in(json);
	std::vector<std::string> out;
	if (!in.take('['))
		return std::nullopt;
	// "[]" gives an empty vector, not nullopt. After a comma string() must find a quote, so
	// "[\"a\",]" is refused.
	if (!in.take(']')) {
		do {
			std::optional<std::string> s = in.string();
			if (!s)
				return std::nullopt;
			out.push_back(std::move(*s));
		} while (in.take(','));
		if (!in.take(']'))
			return std::nullopt;
	}
	if (!in.done())
		return std::nullopt;
	return out;
}

} // namespace web
