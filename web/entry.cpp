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
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/buffer.h"
#include "common/dispatch.h"
#include "common/mapread.h"
#include "common/output.h"
#include "common/package.h"
#include "common/records.h"
#include "mipcheck/json.h"
#include "mipcheck/mipcheck.h"
#include "miptools_version.h"
#include "mipview/mipview.h"
#include "mipwash/mipwash.h"
#include "web/files.h"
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
constexpr const char* CANNOT_KEEP_REPORT = "Error: couldn't capture the output";
constexpr const char* NO_CHECKSUMS = "\u2014"; // the after-cleaning line of a map not predicted

// Why a texture has no picture.
constexpr const char* NOT_STORED = "not stored in this map";
constexpr const char* BAD_SIZE = "width or height is not between 1 and 4096";
constexpr const char* OUTSIDE_LUMP = "pixels lie outside the texture lump";
constexpr const char* BEYOND_FILE = "pixels lie beyond the end of the file";

// The answers of a call that the heap refused memory.
constexpr const char* CHECK_REFUSED =
	"{\"status\":2,\"refused\":true,\"line\":null,\"texts\":{\"status\":\"status 2: " MIPTOOLS_STATUS_2
	"\",\"errors\":[\"" MIPTOOLS_REFUSED "\"],\"no_maps\":\"" MIPTOOLS_NO_MAPS "\"},\"maps\":[]}";
constexpr const char* WASH_REFUSED =
	"{\"status\":2,\"refused\":true,\"report\":\"\",\"texts\":{\"report\":\"\",\"warning\":\"" MIPTOOLS_WASH_STOPPED
	"\",\"error\":\"" MIPTOOLS_REFUSED "\",\"nothing\":\"" MIPTOOLS_NOTHING_TO_CLEAN
	"\",\"save\":null},\"segments\":[]}";
constexpr const char* PALETTE_REFUSED = "{\"refused\":true}";

// ---- JSON --------------------------------------------------------------------

// Text of the page's own (UTF-8, the browser's name of a file in it) as a
// JSON string: quotes, backslashes and control bytes escaped, the rest as it
// is. Bytes read from a file go through mipcheck::append_json_string
// instead, each as the code point of its value.
void append_text(std::string& out, std::string_view text)
{
	static const char hex[] = "0123456789abcdef";
	out += '"';
	for (const char ch : text) {
		const unsigned char c = static_cast<unsigned char>(ch);
		if (c == '"' || c == '\\') {
			out += '\\';
			out += ch;
		} else if (c < 0x20 || c == 0x7F) {
			out += "\\u00";
			out += hex[c >> 4];
			out += hex[c & 0xF];
		} else {
			out += ch;
		}
	}
	out += '"';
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
	append_text(out, o.checksummed ? pair_text(o.before) : "none: " + o.error);
	out += ",\"after_line\":";
	append_text(out, after ? pair_text(o.after) : std::string(NO_CHECKSUMS));
	std::string changes = std::to_string(o.changes.size());
	if (line.present)
		changes += " of " + std::to_string(*line.present) + " texture headers";
	out += ",\"changes\":";
	append_text(out, changes);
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

// The entries of a map read whole, in the order of its offset table, or
// the step that failed when the offset table must be read again.
read_step append_entries(std::string& out, stream& data, const map_textures& m,
                         const mipcheck::map_outcome& o, std::int64_t file_size, bool& any_missing)
{
	// Where the entries of offset -1 lie: the read phase keeps the entry of
	// each present header, and only where it could not have that table is
	// the lump head read again.
	const bool some_missing = m.present > 0 && m.present < m.nummiptex;
	table<unsigned char> head;
	if (some_missing && !m.entry_index) {
		const std::int64_t words = static_cast<std::int64_t>(m.nummiptex) + 1;
		head = allocate_table<unsigned char>(words * static_cast<std::int64_t>(DATAOFS_SIZE));
		if (!head)
			return read_step::offsets_alloc;
		if (!stream_read_at(data, m.lumpstart, head.get(), static_cast<std::size_t>(words) * DATAOFS_SIZE))
			return read_step::offsets_read;
	}
	const auto missing = [&](std::int32_t i, std::int32_t k) {
		if (k >= m.present)
			return true;
		if (!some_missing)
			return false;
		if (m.entry_index)
			return m.entry_index[static_cast<std::size_t>(k)] != i;
		return miptex_dataofs(head.get(), static_cast<std::size_t>(i)) == MIPTEX_MISSING;
	};
	std::unordered_map<std::string_view, std::string_view> becomes;
	for (const mipcheck::name_change& c : o.changes)
		becomes[c.from] = c.to;
	const std::int64_t lump_end = m.lumpstart + m.bspheader.lumps[LUMP_TEXTURES].filelen;
	std::int32_t k = 0; // the next present header
	for (std::int32_t i = 0; i < m.nummiptex; i++) {
		if (i > 0)
			out += ',';
		out += "{\"index\":";
		append_number(out, i);
		if (missing(i, k)) {
			out += ",\"missing\":true}";
			any_missing = true;
			continue;
		}
		const miptex_t& tex = m.headers[static_cast<std::size_t>(k)];
		const std::int64_t at = m.position(k);
		k++;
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
		const char* why = nullptr;
		const std::int64_t pos = at + tex.offsets[0];
		const std::int64_t end = pos + static_cast<std::int64_t>(width) * height;
		if (tex.offsets[0] == 0)
			why = NOT_STORED;
		else if (width < 1 || width > 4096 || height < 1 || height > 4096)
			why = BAD_SIZE;
		else if (pos < m.lumpstart || end > lump_end)
			why = OUTSIDE_LUMP;
		else if (file_size >= 0 && end > file_size)
			why = BEYOND_FILE;
		out += ",\"picture\":";
		if (why) {
			out += "null,\"why\":";
			append_text(out, why);
		} else {
			out += "{\"pos\":";
			append_number(out, pos);
			out += ",\"width\":";
			append_number(out, width);
			out += ",\"height\":";
			append_number(out, height);
			out += "},\"why\":null";
		}
		out += ",\"becomes\":";
		const auto b = becomes.find(std::string_view(tex.name, stored));
		if (b != becomes.end())
			mipcheck::append_json_string(out, escaped(b->second.data(), b->second.size()));
		else
			out += "null";
		web::append_texture_details(out, tex, {at, m.lumpstart, lump_end, file_size, why == nullptr});
		out += '}';
	}
	return read_step::none;
}

// One map as the page shows it: mipcheck's line of it, its entry's name
// escaped, the texts of its facts, and its texture entries.
std::string map_answer(const std::string& file, const mipcheck::map_outcome& o,
                       const map_textures& m, stream& data, std::int64_t file_size)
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
	read_step failed = m.failed;
	if (failed == read_step::none)
		failed = append_entries(entries, data, m, o, file_size, any_missing);
	out += ",\"messages\":";
	append_text_or_null(out, failed == read_step::none ? std::string()
	                                                   : shown(std::string("Error: ") + read_step_text(failed)));
	out += ",\"no_entries\":";
	append_text_or_null(out, failed == read_step::none && m.nummiptex == 0 ? NO_ENTRIES : "");
	out += ",\"missing\":";
	append_text_or_null(out, any_missing ? MISSING : "");
	out += "},\"entries\":[";
	if (failed == read_step::none)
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

	mipcheck::checker checker;
	std::string maps;
	checker.on_map = [&](const mipcheck::map_outcome& o, const map_textures& m) {
		const std::string one = map_answer(file, o, m, data, file_size);
		if (partial) {
			send_partial("map", one.data(), one.size());
			return;
		}
		if (!maps.empty())
			maps += ',';
		maps += one;
	};
	// The checker still prints its text as it goes; the page shows its
	// values instead.
	discard_output(true);
	const file_report report = process_file(name, mipcheck::flavour, checker, files);
	discard_output(false);
	const int status = mipcheck::file_status(report, checker.outcomes);

	mipcheck::json_file line{file, status, {}};
	if (report.message)
		line.error = mipcheck::bare_message(report.message);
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

// mipwash's text of a run, until its printers write where they are told:
// the tools print to one stream, here a file of the module's own memory.
class kept_report {
public:
	kept_report() : file_(std::tmpfile())
	{
		if (file_)
			set_output(file_, false);
	}
	kept_report(const kept_report&) = delete;
	kept_report& operator=(const kept_report&) = delete;
	~kept_report()
	{
		set_output(nullptr, false);
		if (file_)
			std::fclose(file_);
	}

	bool kept() const { return file_ != nullptr; }

	std::string text()
	{
		std::string out;
		if (!file_ || std::fflush(file_) != 0)
			return out;
		const long size = std::ftell(file_);
		if (size <= 0)
			return out;
		out.resize(static_cast<std::size_t>(size));
		std::rewind(file_);
		out.resize(std::fread(out.data(), 1, out.size(), file_));
		return out;
	}

private:
	std::FILE* file_;
};

std::string wash(const char* name)
{
	web::written_page files;
	int status = 2;
	std::string report;
	std::string error;
	{
		kept_report kept;
		if (kept.kept()) {
			mipwash::cleaner cleaner;
			(void)cleaner.wash_file(name, files);
			status = cleaner.flag_error;
			if (!output_flushed())
				status = 2;
			report = kept.text();
		} else {
			error = CANNOT_KEEP_REPORT;
		}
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
	// The package reader still prints its messages; the file's check shows them.
	discard_output(true);
	const char* failed = read_package(data, mipview::flavour.package, package);
	discard_output(false);
	if (failed)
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

} // extern "C"
