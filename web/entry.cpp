// The page's module: the tools' own code called as a library over the file
// dropped on the page, in a Web Worker, with no second reader of the formats.
// Each exported function returns the values that the tools found (mipcheck's
// own JSON objects, entries, the changed bytes) and beside them every text
// that the page shows about the file, so that the page's script only places
// what it is given. web/INTERFACE.md is the page's side of this.
//
// The worker installs, before it calls anything:
//   Module.miptoolsReadAt(pos, length) -> Uint8Array of up to length bytes
//     at pos (shorter at the end of the file), or null when reading fails;
//     synchronous. Asked for 1 MiB at most.
//   Module.miptoolsSize() -> the file's length in bytes.
// `name` is the file's name as the browser gives it; its extension decides
// map (.bsp) or package (.pak) as on the command line.
#include <emscripten.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/classify.h"
#include "common/dispatch.h"
#include "common/mapread.h"
#include "common/messages.h"
#include "common/package.h"
#include "common/records.h"
#include "common/text_face.h"
#include "common/writer.h"
#include "mipcheck/json.h"
#include "mipcheck/messages.h"
#include "mipcheck/mipcheck.h"
#include "miptools_version.h"
#include "mipview/mipview.h"
#include "mipwash/mipwash.h"
#include "web/files.h"
#include "web/names.h"
#include "web/streams.h"
#include "web/summary.h"
#include "web/textures.h"

namespace {

EM_JS(bool, page_takes_partials, (), { return typeof Module.miptoolsPartial === "function"; });
EM_JS(void, send_partial, (const char* kind, const char* text, std::size_t length),
      { Module.miptoolsPartial(UTF8ToString(kind), UTF8ToString(text, length)); });
// The answer that the running call gives should the heap refuse it memory
// (web/memory.cpp): the worker keeps it, so that the module holds nothing
// for it.
EM_JS(void, expect_call, (const char* refused), {
	Module['miptoolsRefusal'] = UTF8ToString(refused);
	Module['miptoolsRefused'] = false;
});

// ---- the page's words --------------------------------------------------------

// Macros where an answer below is one literal made of them. None holds a
// character that JSON escapes.
#define MIPTOOLS_STATUS_2 \
	"A map or the file cannot be checked, or what cleaning does cannot be predicted."
#define MIPTOOLS_NO_MAPS "no maps in this file"
#define MIPTOOLS_NOTHING_TO_CLEAN "nothing to clean"
#define MIPTOOLS_WASH_STOPPED \
	"mipwash reported an error: the map where it stopped, and any after it, are left as they were."
#define MIPTOOLS_REFUSED "Error: couldn't allocate memory"

// What a file's status means, after "status S: ".
constexpr const char* STATUS_WORDS[] = {
	"Cleaning would change nothing.",
	"Cleaning would change bytes.",
	MIPTOOLS_STATUS_2,
};
constexpr const char* NO_ENTRIES = "no texture entries";
constexpr const char* MISSING = "missing (offset -1)";
constexpr const char* CANNOT_READ_BACK = "Error: the file could not be read back";
constexpr const char* NO_CHECKSUMS = "\u2014"; // the after-cleaning line of a map not predicted

// Why a texture has no picture.
constexpr const char* NOT_STORED = "not stored in this map";
constexpr const char* EXTERNAL = "in an external texture file";
constexpr const char* BAD_SIZE = "width or height is not between 1 and 4096";
constexpr const char* OUTSIDE_LUMP = "pixels lie outside the texture lump";
constexpr const char* BEYOND_FILE = "pixels lie beyond the end of the file";
// Why a version-30 texture stored in the map has no picture: its own palette.
constexpr const char* PALETTE_OUTSIDE_LUMP = "its palette lies outside the texture lump";
constexpr const char* PALETTE_BEYOND_FILE = "its palette lies beyond the end of the file";
constexpr const char* PALETTE_UNREADABLE = "its palette could not be read";
constexpr const char* PALETTE_BAD_COUNT = "its palette does not have 256 colours";

// The answers of a call that the heap refused memory.
constexpr const char* CHECK_REFUSED =
	"{\"status\":2,\"refused\":true,\"line\":null,\"texts\":{\"status\":\"status 2: " MIPTOOLS_STATUS_2
	"\",\"errors\":[\"" MIPTOOLS_REFUSED "\"],\"no_maps\":\"" MIPTOOLS_NO_MAPS "\"},\"maps\":[]}";
constexpr const char* WASH_REFUSED =
	"{\"status\":2,\"refused\":true,\"report\":\"\",\"texts\":{\"report\":\"\",\"warning\":\"" MIPTOOLS_WASH_STOPPED
	"\",\"error\":\"" MIPTOOLS_REFUSED "\",\"nothing\":\"" MIPTOOLS_NOTHING_TO_CLEAN
	"\",\"save\":null},\"segments\":[]}";
constexpr const char* PALETTE_REFUSED = "{\"refused\":true}";
constexpr const char* NAMES_REFUSED = "{\"refused\":true}";

// ---- JSON --------------------------------------------------------------------

// Text of the page's own (UTF-8, the browser's name of a file in it) as a
// JSON string; bytes read from a file go through mipcheck::append_json_string
// as they are, each as the code point of its value.
void append_text(std::string& out, std::string_view text)
{
	mipcheck::append_json_string(out, text, true);
}

void append_text_or_null(std::string& out, const std::string& text)
{
	if (text.empty())
		out += "null";
	else
		append_text(out, text);
}

void append_number(std::string& out, std::int64_t value)
{
	out += std::to_string(value);
}

std::string escaped(const char* bytes, std::size_t n)
{
	std::string out;
	mipcheck::append_escaped(out, bytes, n);
	return out;
}

// The tools' text as the page shows it: control bytes but tab and line end
// become '?', as a terminal shows them.
std::string shown(std::string text)
{
	for (char& ch : text) {
		const unsigned char c = static_cast<unsigned char>(ch);
		if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
			ch = '?';
	}
	return text;
}

std::string without_line_end(std::string text)
{
	if (!text.empty() && text.back() == '\n')
		text.pop_back();
	return text;
}

std::string pair_text(const mipcheck::checksums& c)
{
	return std::to_string(c.checksum) + " " + std::to_string(c.checksum2);
}

// ---- a map -------------------------------------------------------------------

// The texts of a map's facts, as its section shows them.
void append_map_texts(std::string& out, const mipcheck::map_outcome& o, const mipcheck::json_map& line)
{
	const bool after = o.last == mipcheck::verdict::changes && o.predicted;
	out += "{\"checksums\":";
	append_text_or_null(out, o.checksummed ? pair_text(o.before) : std::string());
	out += ",\"after\":";
	append_text_or_null(out, after ? pair_text(o.after) : std::string());
	out += ",\"checksums_line\":";
	append_text(out, o.checksummed ? pair_text(o.before) : "none: " + mipcheck::error_message(o.failed));
	out += ",\"after_line\":";
	append_text(out, after ? pair_text(o.after) : std::string(NO_CHECKSUMS));
	std::string changes = std::to_string(o.changes.size());
	if (line.present)
		changes += " of " + std::to_string(*line.present) + " texture headers";
	out += ",\"changes\":";
	append_text(out, changes);
	out += ",\"version\":";
	append_text_or_null(out, without_line_end(mipcheck::version_line(o)));
	out += ",\"verdict\":";
	append_text(out, without_line_end(mipcheck::last_line(o)));
	out += ",\"summary\":";
	append_text(out, web::verdict_phrase(o));
	std::string notes;
	for (const mipcheck::collision_note& n : o.notes) {
		notes += notes.empty() ? "Several names become the same after cleaning: " : ", ";
		notes += '"' + escaped(n.name.data(), n.name.size()) + '"';
	}
	out += ",\"notes\":";
	append_text_or_null(out, notes);
}

// Why a texture has no picture, as the page says it.
const char* picture_why(picture_fault fault)
{
	switch (fault) {
	case picture_fault::none:
		break;
	case picture_fault::not_stored:
		return NOT_STORED;
	case picture_fault::external:
		return EXTERNAL;
	case picture_fault::bad_size:
		return BAD_SIZE;
	case picture_fault::outside_lump:
		return OUTSIDE_LUMP;
	case picture_fault::beyond_file:
		return BEYOND_FILE;
	}
	return nullptr;
}

// Why a texture has no picture when its own palette cannot be had.
const char* palette_why(palette_fault fault)
{
	switch (fault) {
	case palette_fault::none:
		break;
	case palette_fault::outside_lump:
		return PALETTE_OUTSIDE_LUMP;
	case palette_fault::beyond_file:
		return PALETTE_BEYOND_FILE;
	case palette_fault::unreadable:
		return PALETTE_UNREADABLE;
	case palette_fault::bad_count:
		return PALETTE_BAD_COUNT;
	}
	return nullptr;
}

// The entries of a map read whole, in the order of its offset table; data
// is the file, from which a version-30 texture's palette count is read.
void append_entries(std::string& out, stream& data, const map_textures& m, const mipcheck::map_outcome& o,
                    std::int64_t file_size, bool& any_missing)
{
	std::unordered_map<std::string_view, std::string_view> becomes;
	for (const mipcheck::name_change& c : o.changes)
		becomes[c.from] = c.to;
	const std::int64_t lump_end = m.lumpstart + m.bspheader.lumps[LUMP_TEXTURES].filelen;
	const bool own_palettes = m.bspheader.version == HL_BSPVERSION;
	web::member_names pictures; // the members of the map's zip of PNGs
	for (std::int32_t i = 0; i < m.nummiptex; i++) {
		if (i > 0)
			out += ',';
		out += "{\"index\":";
		append_number(out, i);
		if (m.missing(i)) {
			out += ",\"missing\":true}";
			any_missing = true;
			continue;
		}
		const miptex_t& tex = m.header(i);
		const std::size_t stored = mipcheck::stored_length(tex.name);
		const std::size_t game = field_name_length(tex.name, stored);
		out += ",\"name\":";
		mipcheck::append_json_string(out, escaped(tex.name, stored));
		out += ",\"game\":";
		mipcheck::append_json_string(out, escaped(tex.name, game));
		out += ",\"stale\":";
		mipcheck::append_json_string(out, escaped(tex.name + game, stored - game));
		const std::int32_t width = static_cast<std::int32_t>(tex.width);
		const std::int32_t height = static_cast<std::int32_t>(tex.height);
		out += ",\"width\":";
		append_number(out, width);
		out += ",\"height\":";
		append_number(out, height);
		out += ",\"texts\":{\"width\":\"" + std::to_string(width) + "\",\"height\":\"" + std::to_string(height) + "\"}";
		const picture_place picture = picture_of(m, i, file_size);
		const char* why = picture_why(picture.fault);
		palette_place palette;
		if (!why && own_palettes) {
			palette = palette_of(data, m, i, file_size);
			why = palette_why(palette.fault);
		}
		out += ",\"picture\":";
		if (why) {
			out += "null,\"why\":";
			append_text(out, why);
		} else {
			out += "{\"pos\":";
			append_number(out, picture.pos);
			out += ",\"width\":";
			append_number(out, width);
			out += ",\"height\":";
			append_number(out, height);
			if (own_palettes) {
				out += ",\"palette\":{\"pos\":";
				append_number(out, palette.pos);
				out += ",\"length\":";
				append_number(out, OWN_PALETTE_SIZE);
				out += '}';
			}
			out += "},\"why\":null";
		}
		out += ",\"becomes\":";
		const auto b = becomes.find(std::string_view(tex.name, stored));
		if (b != becomes.end())
			mipcheck::append_json_string(out, escaped(b->second.data(), b->second.size()));
		else
			out += "null";
		const std::string png = web::append_texture_details(
		    out, tex, {m.position(i), m.lumpstart, lump_end, file_size, why == nullptr});
		out += ",\"member\":";
		if (why)
			out += "null";
		else
			append_text(out, pictures.take(png));
		out += '}';
	}
}

// One map as the page shows it: mipcheck's line of it, its entry's name
// escaped, the texts of its facts, and its texture entries.
std::string map_answer(const std::string& file, stream& data, const mipcheck::map_outcome& o,
                       const map_textures& m, std::int64_t file_size)
{
	const mipcheck::json_map line = mipcheck::json_of(file, o);
	std::string out = "{\"line\":";
	out += mipcheck::json_map_line(line);
	out += ",\"entry\":";
	if (o.in_package)
		mipcheck::append_json_string(out, escaped(o.entry.data(), o.entry.size()));
	else
		out += "null";
	out += ",\"texts\":";
	append_map_texts(out, o, line);

	std::string entries;
	bool any_missing = false;
	const bool whole = !m.failed;
	if (whole)
		append_entries(entries, data, m, o, file_size, any_missing);
	out += ",\"messages\":";
	append_text_or_null(out, whole ? std::string()
	                               : shown(std::string("Error: ") + error_text(m.failed.code) + "\n"));
	out += ",\"no_entries\":";
	append_text_or_null(out, whole && m.nummiptex == 0 ? NO_ENTRIES : "");
	out += ",\"missing\":";
	append_text_or_null(out, any_missing ? MISSING : "");
	out += "},\"entries\":[";
	if (whole)
		out += entries;
	out += "]}";
	return out;
}

// ---- the calls ---------------------------------------------------------------

// The text that an exported function returns, which the worker copies as
// soon as the call returns: kept until the next call.
std::string result;

const char* give(std::string text)
{
	result.swap(text);
	return result.c_str();
}

std::string check(const char* name)
{
	const web::page_files files;
	stream data;
	files.open_stream(data);
	const std::int64_t file_size = stream_size(data);
	const std::string file = name;
	const bool partial = page_takes_partials();

	// The page's printer of each map as the checker hands it over.
	class map_answers final : public mipcheck::check_printer {
	public:
		map_answers(const std::string& file, stream& data, std::int64_t file_size, bool partial)
		    : file_(file), data_(data), file_size_(file_size), partial_(partial)
		{
		}
		std::string maps;
		void map_checked(const mipcheck::map_outcome& o, const map_textures& m) override
		{
			const std::string one = map_answer(file_, data_, o, m, file_size_);
			if (partial_) {
				send_partial("map", one.data(), one.size());
				return;
			}
			if (!maps.empty())
				maps += ',';
			maps += one;
		}

	private:
		const std::string& file_;
		stream& data_;
		std::int64_t file_size_;
		bool partial_;
	};
	map_answers answers(file, data, file_size, partial);
	mipcheck::checker checker(answers);
	quiet_walk walk;
	const error failed = process_file(name, mipcheck::flavour, checker, walk, files);
	const int status = mipcheck::file_status(failed, checker.outcomes);
	const std::string& maps = answers.maps;

	mipcheck::json_file line{file, status, {}};
	if (failed && failed.code != error_code::close_failed)
		line.error = mipcheck::error_message(failed);
	std::string out = "{\"status\":";
	append_number(out, status);
	out += ",\"refused\":false,\"line\":";
	out += mipcheck::json_file_line(line);
	out += ",\"texts\":{\"status\":";
	append_text(out, "status " + std::to_string(status) + ": " + STATUS_WORDS[status]);
	out += ",\"errors\":[";
	if (line.error)
		append_text(out, "Error: " + *line.error);
	out += "],\"no_maps\":";
	append_text_or_null(out, checker.outcomes.empty() && !line.error ? MIPTOOLS_NO_MAPS : "");
	out += "},\"maps\":[";
	out += maps;
	out += "]}";
	return out;
}

std::string wash(const char* name)
{
	web::written_page files;
	int status = 2;
	std::string report;
	std::string error;
	{
		memory_writer printed;
		walk_text walk(printed);
		mipwash::cleaning_text text(printed);
		mipwash::cleaner cleaner(text);
		(void)cleaner.wash_file(name, walk, files);
		status = cleaner.flag_error;
		report = std::move(printed.text);
	}
	std::vector<web::segment> segments;
	if (error.empty() && !files.changes(segments)) {
		status = 2;
		error = CANNOT_READ_BACK;
		segments.clear();
	}

	static const char hex[] = "0123456789abcdef";
	std::string out = "{\"status\":";
	append_number(out, status);
	out += ",\"refused\":false,\"report\":";
	mipcheck::append_json_string(out, report);
	out += ",\"texts\":{\"report\":";
	mipcheck::append_json_string(out, shown(report));
	out += ",\"warning\":";
	append_text_or_null(out, status == 2 ? MIPTOOLS_WASH_STOPPED : "");
	out += ",\"error\":";
	append_text_or_null(out, error);
	out += ",\"nothing\":";
	append_text_or_null(out, segments.empty() ? MIPTOOLS_NOTHING_TO_CLEAN : "");
	out += ",\"save\":";
	append_text_or_null(out, segments.empty() ? std::string() : std::string("Save the cleaned copy of ") + name);
	out += "},\"segments\":[";
	for (std::size_t i = 0; i < segments.size(); i++) {
		if (i > 0)
			out += ',';
		out += "{\"pos\":";
		append_number(out, segments[i].pos);
		out += ",\"bytes\":\"";
		for (const unsigned char b : segments[i].bytes) {
			out += hex[b >> 4];
			out += hex[b & 0xF];
		}
		out += "\"}";
	}
	out += "]}";
	return out;
}

constexpr std::int32_t PALETTE_SIZE = 768;
constexpr std::string_view PALETTE_FILE = "palette.lmp";
constexpr std::string_view PALETTE_ENTRY = "gfx/palette.lmp";

// The name field of a package entry against a name, ASCII case aside.
bool entry_named(const char (&field)[PACKFILE_NAME_SIZE], std::string_view name)
{
	return equals_ascii_nocase(std::string_view(field, field_name_length(field, PACKFILE_NAME_SIZE)),
	                           name);
}

// only: the file gives the palette and nothing to check (a package without
// maps).
void append_palette(std::string& out, std::int64_t pos, const std::string& from, bool only)
{
	out += "{\"pos\":";
	append_number(out, pos);
	out += ",\"length\":";
	append_number(out, PALETTE_SIZE);
	out += ",\"from\":";
	append_text(out, from);
	out += ",\"source\":";
	append_text(out, web::palette_source(from));
	out += ",\"only\":";
	out += only ? "true" : "false";
	out += '}';
}

// A file given: the palette alone (a palette.lmp of 768 bytes), or a file to
// check, which may hold the palette (a package).
std::string given(const char* name, double size)
{
	const std::string_view path = name;
	const std::size_t slash = path.find_last_of('/');
	const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
	std::string out = "{\"palette\":";
	const bool palette = size == PALETTE_SIZE && equals_ascii_nocase(base, PALETTE_FILE);
	if (palette)
		append_palette(out, 0, name, true);
	else
		out += "null";
	out += ",\"palette_inside\":";
	out += !palette && chk_extension(path) == FILEFORMAT_PAK ? "true" : "false";
	out += ",\"in_folder\":";
	out += web::taken_from_folder(path, palette) ? "true" : "false";
	out += '}';
	return out;
}

// The package's entry gfx/palette.lmp of 768 bytes inside the file, or null.
std::string palette(const char* name)
{
	if (chk_extension(name) != FILEFORMAT_PAK)
		return "null";
	const web::page_files files;
	stream data;
	files.open_stream(data);
	package_maps package;
	if (read_package(data, mipview::flavour.package, package))
		return "null";
	const std::int64_t size = stream_size(data);
	for (std::uint32_t at = 0; at + PACKFILE_SIZE <= package.dirlen; at += PACKFILE_SIZE) {
		packfile_t entry;
		decode_packfile(package.directory.get() + at, entry);
		if (!entry_named(entry.name, PALETTE_ENTRY) || entry.filelen != PALETTE_SIZE || entry.filepos < 0 ||
		    (size >= 0 && entry.filepos + std::int64_t{PALETTE_SIZE} > size))
			continue;
		std::string out;
		append_palette(out, entry.filepos, std::string(name) + ": " + std::string(PALETTE_ENTRY), package.count == 0);
		return out;
	}
	return "null";
}

// A JSON array of the texts.
std::string text_array(const std::vector<std::string>& texts)
{
	std::string out = "[";
	for (const std::string& text : texts) {
		if (out.size() > 1)
			out += ',';
		append_text(out, text);
	}
	out += ']';
	return out;
}

// The names of cleaned.zip's members for the paths given, in order.
std::string members(const char* paths)
{
	std::optional<std::vector<std::string>> given = web::json_strings(paths);
	if (!given)
		return "null";
	web::member_names names;
	for (std::string& path : *given)
		path = names.take(path);
	return text_array(*given);
}

// The words of the filter as typed, as the entries' keys hold them.
std::string filter(const char* typed)
{
	return text_array(web::filter_words(typed));
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* miptools_version()
{
	return MIPTOOLS_VERSION;
}

EMSCRIPTEN_KEEPALIVE const char* miptools_check(const char* name)
{
	expect_call(CHECK_REFUSED);
	return give(check(name));
}

EMSCRIPTEN_KEEPALIVE const char* miptools_wash(const char* name)
{
	expect_call(WASH_REFUSED);
	return give(wash(name));
}

EMSCRIPTEN_KEEPALIVE const char* miptools_palette(const char* name)
{
	expect_call(PALETTE_REFUSED);
	return give(palette(name));
}

EMSCRIPTEN_KEEPALIVE const char* miptools_given(const char* name, double size)
{
	expect_call(PALETTE_REFUSED);
	return give(given(name, size));
}

EMSCRIPTEN_KEEPALIVE const char* miptools_members(const char* paths)
{
	expect_call(NAMES_REFUSED);
	return give(members(paths));
}

EMSCRIPTEN_KEEPALIVE const char* miptools_filter(const char* typed)
{
	expect_call(NAMES_REFUSED);
	return give(filter(typed));
}

} // extern "C"
