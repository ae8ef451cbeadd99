// Expected output of the tools, written out independently of the programs'
// own printf formats: the fixed texts of each and mipview's lines; and
// readers of the lister's and the cleaner's output for the cross-tool tests.
// Header-only.
#ifndef MIPTOOLS_TESTS_LISTING_H
#define MIPTOOLS_TESTS_LISTING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace listing {

// The fixed texts that each tool prints first: its banner, its usage when
// run without a file, and the cleaner's question.
inline std::string banner(const std::string& tool)
{
	return tool + "\nPart of miptools, free software under the MIT license.\n\n";
}
inline std::string usage(const std::string& tool, const std::string& operands)
{
	return banner(tool) + "Usage: " + tool + " " + operands + "\n"
	       "\nHow to contact the author:\n"
	       "Report problems on the miptools project's issue tracker.\n";
}

inline const std::string mipview_banner = banner("MipView");
inline const std::string mipview_usage = usage("MipView", "<bsp or pak file>");

inline const std::string mipwash_banner = banner("MipWash");
inline const std::string mipwash_usage = usage("MipWash", "<bsp or pak file>");
inline const std::string mipwash_prompt = mipwash_banner +
	"Warning!!! ALL textures will be padded with 0x00\n"
	"which may cause problems with QW's map checksumming.\n"
	"\nDo you wish to proceed? [Y/N] ";

inline const std::string mipcheck_banner = banner("MipCheck");
inline const std::string mipcheck_usage = usage("MipCheck", "[--json] <bsp or pak file or folder>...");

inline std::string processing(const std::string& path)
{
	return "*** Processing \"" + path + "\"\n";
}

// The announcement of a map of a package, which the map's output continues.
inline std::string found(const std::string& name)
{
	return "Found map \"" + name + "\" ";
}

// The cleaner's count line.
inline std::string wash_count(long present)
{
	return "(" + std::to_string(present) + " textures)\n";
}

// The dispatch's messages: the same texts in both tools, but for the
// cleaner's report of a signature it could not read and the two mismatch
// texts.
namespace msg {
inline const std::string not_found = "Warning: file not found\n";
inline const std::string denied = "Warning: can not access file - write protected or a directory?\n";
inline const std::string format_none =
	"Error: fileformat #0 can not be processed, please contact the author\n";
inline const std::string signature_read = "Error: couldn't read fileformat header\n";
inline const std::string wash_mismatch =
	"Error: mismatch of extension and fileformat (something has changed during run)\n";
inline const std::string view_mismatch = "Error: mismatch of extension and fileformat\n";
inline const std::string pack_header = "Error: couldn't read pack header\n";
inline const std::string directory_alloc = "Error: couldn't allocate memory for directory structure\n";
inline const std::string pack_directory = "Error: couldn't read pack directory\n";
inline const std::string write_failed = "- Error: couldn't write texture header\n";
} // namespace msg

// The steps of a map's read phase that can fail, in the words of both
// tools' messages.
namespace step {
inline const std::string header = "couldn't read bsp header";
inline const std::string version = "unknown BSP version";
inline const std::string count = "couldn't read number of textures";
inline const std::string offsets_alloc = "couldn't allocate memory for texture offsets";
inline const std::string offsets_read = "couldn't read texture offsets";
inline const std::string headers_alloc = "couldn't allocate memory for texture headers";
inline const std::string headers_read = "couldn't read texture headers";
} // namespace step

// A failed step as each tool reports it: the cleaner below the line that
// names the map, the lister continuing that line.
inline std::string wash_error(const std::string& step)
{
	return "\n- Error: " + step + "\n";
}

inline std::string view_error(const std::string& step)
{
	return "Error: " + step + "\n";
}

inline std::string count_line(long entries, long present)
{
	return std::to_string(entries) + " texture entries with " + std::to_string(present) +
	       " textures\n";
}

// The name as a 16-byte field shows it: up to the first zero, at most 16.
inline std::string field_name(std::string_view raw16)
{
	std::string_view f = raw16.substr(0, 16);
	const std::size_t z = f.find('\0');
	return std::string(z == std::string_view::npos ? f : f.substr(0, z));
}

inline std::string right5(std::int32_t v)
{
	std::string s = std::to_string(v);
	return s.size() >= 5 ? s : std::string(5 - s.size(), ' ') + s;
}

// '"', the name left-aligned in 56 columns, '"', ' ', width in 5, ' ',
// height in 5, line end. width and height are the stored 32 bits.
inline std::string texture_line(std::string_view raw16, std::uint32_t width, std::uint32_t height)
{
	std::string name = field_name(raw16);
	name.resize(56, ' ');
	return "\"" + name + "\" " + right5(static_cast<std::int32_t>(width)) + " " +
	       right5(static_cast<std::int32_t>(height)) + "\n";
}

// Lines with their line ends.
inline std::vector<std::string> lines_of(const std::string& out)
{
	std::vector<std::string> v;
	std::size_t at = 0;
	while (at < out.size()) {
		std::size_t nl = out.find('\n', at);
		if (nl == std::string::npos)
			nl = out.size() - 1;
		v.push_back(out.substr(at, nl + 1 - at));
		at = nl + 1;
	}
	return v;
}

struct map_count {
	long entries;
	long present;
};

// Reads a decimal number at s[at...], advancing at; false if there is none.
inline bool read_number(const std::string& s, std::size_t& at, long& v)
{
	bool neg = false;
	if (at < s.size() && s[at] == '-') {
		neg = true;
		at++;
	}
	const std::size_t start = at;
	v = 0;
	while (at < s.size() && s[at] >= '0' && s[at] <= '9')
		v = v * 10 + (s[at++] - '0');
	if (neg)
		v = -v;
	return at > start;
}

// Every count line of a mipview run, in order (a "Found map" prefix allowed).
inline std::vector<map_count> view_counts(const std::string& out)
{
	std::vector<map_count> v;
	static const std::string mid = " texture entries with ";
	static const std::string end = " textures\n";
	for (const std::string& line : lines_of(out)) {
		std::size_t at = 0;
		if (line.rfind("Found map \"", 0) == 0) {
			const std::size_t close = line.find("\" ", 11);
			if (close == std::string::npos)
				continue;
			at = close + 2;
		}
		map_count c;
		if (!read_number(line, at, c.entries) || line.compare(at, mid.size(), mid) != 0)
			continue;
		at += mid.size();
		if (!read_number(line, at, c.present) || line.substr(at) != end)
			continue;
		v.push_back(c);
	}
	return v;
}

// Every "(N textures)" of a mipwash run, in order.
inline std::vector<long> wash_counts(const std::string& out)
{
	std::vector<long> v;
	for (const std::string& line : lines_of(out)) {
		std::size_t at = line.rfind('(');
		if (at == std::string::npos)
			continue;
		at++;
		long n;
		if (read_number(line, at, n) && line.substr(at) == " textures)\n")
			v.push_back(n);
	}
	return v;
}

// A texture line: '"', 56 columns of name, '"', ' ', and the numbers.
inline bool is_texture_line(const std::string& line)
{
	return line.size() >= 71 && line[0] == '"' && line[57] == '"' && line[58] == ' ' &&
	       line.back() == '\n';
}

// What a listing becomes once the cleaner has run: a texture name of 16
// bytes (16 characters, then 40 blanks) loses its 16th character, which the
// cleaner sets to zero. Names are assumed not to end in blanks.
inline std::string after_cleaning(const std::string& out)
{
	std::string r;
	for (std::string line : lines_of(out)) {
		if (is_texture_line(line) && line[16] != ' ' &&
		    line.compare(17, 40, std::string(40, ' ')) == 0)
			line[16] = ' ';
		r += line;
	}
	return r;
}

} // namespace listing

#endif
