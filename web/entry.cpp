// The page's module: the tools' own code run over the file dropped on the
// page, in a Web Worker, with no second reader of the formats. The page
// codes against the functions below; web/INTERFACE.md is the page's side.
//
// The worker installs, before it calls anything:
//   Module.miptoolsReadAt(pos, length) -> Uint8Array of up to length bytes
//     at pos (shorter at the end of the file), or null when reading fails;
//     synchronous (FileReaderSync over file.slice). Asked for 1 MiB at most.
//   Module.miptoolsSize() -> the file's length in bytes.
// Every function reads that one file; `name` is its name as the browser
// gives it, which decides map (.bsp) or package (.pak) as on the command
// line. Each returns text owned by the module until the next call (cwrap
// with return type 'string'); every string in the JSON is bytes written as
// code points U+0000 to U+00FF, as mipcheck --json writes them.
//
//   miptools_version() -> "1.4.0", the project's version (plain text).
//   miptools_check(name) -> {"status":S,"lines":[...],"maps":[...]}
//     lines: the objects that `mipcheck --json NAME` prints, S its status.
//     maps: per map in mipcheck's order (a lone map, or each .bsp entry of
//     a package in directory order) {"entry":E|null,"messages":M|null,
//     "entries":[...]}, M the text that mipview prints for a map that it
//     cannot read ("Error: couldn't read bsp header\n"), entries in the
//     offset table's order: {"index":i,"missing":true} for offset -1, or
//     {"index":i,"name":N,"width":W,"height":H,"picture":P|null,"why":R|null}
//     with N the name field up to its last non-zero byte escaped as
//     mipcheck's change lines show it, W and H as mipview prints them, and
//     P {"pos":ABS,"width":W,"height":H}: the file position of mip level
//     0's W*H pixel bytes; R says why there is no picture.
//   miptools_wash(name) -> {"status":S,"report":R,"segments":[{"pos":P,
//     "bytes":"hex"},...]}: mipwash's cleaning answered yes, its writes kept
//     in memory; R its output from the "*** Processing" line on, S its exit
//     status (0 or 2); segments the bytes that differ from the file
//     afterwards, sorted runs that neither overlap nor touch. None: nothing
//     to clean.
//   miptools_palette(name) -> {"pos":P,"length":768} for a package's entry
//     gfx/palette.lmp of 768 bytes inside the file, else null.
// Where the worker defines Module.miptoolsPartial(kind, text), miptools_check
// hands over its answer as it goes: kind "maps" with the JSON array `maps`,
// before mipcheck runs, then kind "line" with each of mipcheck's lines as
// soon as it is printed (a map's line once the map is checked), and leaves
// both out of its answer ("lines":[] and "maps":[]).
// A run that the heap refuses memory (the module grows to 2 GiB, no more)
// ends early with status 2 and "error":"couldn't allocate memory" beside
// the keys above; what it had allocated is released on the way back, so the
// next call finds the heap as before.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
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
#include "mipcheck/mipcheck.h"
#include "miptools_version.h"
#include "mipview/mipview.h"
#include "mipwash/mipwash.h"
#include "web/memory.h"
#include "web/streams.h"

namespace {

// ---- the text of a run ------------------------------------------------------

EM_JS(bool, page_takes_partials, (), { return typeof Module.miptoolsPartial === "function"; });
EM_JS(void, send_partial, (const char* kind, const char* text, std::size_t length),
      { Module.miptoolsPartial(UTF8ToString(kind), UTF8ToString(text, length)); });

// What mipcheck prints, handed to the page a whole line at a time as it
// is written, where the page takes partial answers, and kept otherwise.
class line_forwarder final : public writer {
public:
	explicit line_forwarder(bool forward) : writer(false), forward_(forward) {}
	bool flush() override { return true; }
	std::string text;

private:
	void put(const void* bytes, std::size_t n) override
	{
		text.append(static_cast<const char*>(bytes), n);
		forward_lines();
	}
	void forward_lines()
	{
		if (!forward_)
			return;
		for (;;) {
			const std::size_t end = text.find('\n', forwarded_);
			if (end == std::string::npos)
				break;
			if (end > forwarded_)
				send_partial("line", text.data() + forwarded_, end - forwarded_);
			forwarded_ = end + 1;
		}
	}
	bool forward_;
	std::size_t forwarded_ = 0; // the bytes of the lines handed over
};

// The mipcheck path words of a name from the browser must not meet folders
// of the module's own file system ("dev", "tmp"): the runs start in an empty
// folder.
void enter_empty_folder()
{
	static bool entered = false;
	if (entered)
		return;
	(void)mkdir("/miptools", 0700);
	entered = chdir("/miptools") == 0;
}

// The text that an exported function returns, kept until the next call.
std::string result;

void append_number(std::string& out, std::int64_t value)
{
	out += std::to_string(value);
}

// ---- the maps' texture entries ----------------------------------------------

// Why a texture's picture cannot be drawn, as the page shows it.
const char* picture_why(picture_fault fault)
{
	switch (fault) {
	case picture_fault::none:
		break;
	case picture_fault::not_stored:
		return "not stored in this map";
	case picture_fault::bad_size:
		return "width or height is not between 1 and 4096";
	case picture_fault::outside_lump:
		return "pixels lie outside the texture lump";
	case picture_fault::beyond_file:
		return "pixels lie beyond the end of the file";
	}
	return nullptr;
}

// The entries of each map as mipview reads them, as the JSON of `maps`.
class texture_entries final : public map_handler {
public:
	std::string json = "[";

	void process_bspfile(stream& data, const map_place& place) override
	{
		if (json.size() > 1)
			json += ',';
		json += "{\"entry\":";
		if (place.in_package)
			mipcheck::append_json_string(json, std::string_view(place.name, place.name_length));
		else
			json += "null";
		const map_textures m = read_map(data, place.bspofs);
		json += ",\"messages\":";
		if (m.failed) {
			mipcheck::append_json_string(json, std::string("Error: ") + error_text(m.failed.code) + "\n");
			json += ",\"entries\":[]}";
			return;
		}
		json += "null,\"entries\":[";
		list_entries(m, stream_size(data), json);
		json += "]}";
	}

private:
	// The entries in the order of the offset table as stored.
	static void list_entries(const map_textures& m, std::int64_t file_size, std::string& out)
	{
		for (std::int32_t i = 0; i < m.nummiptex; i++) {
			if (i > 0)
				out += ',';
			out += "{\"index\":";
			append_number(out, i);
			if (m.missing(i)) {
				out += ",\"missing\":true}";
				continue;
			}
			const miptex_t& tex = m.header(i);
			std::string shown;
			mipcheck::append_escaped(shown, tex.name, mipcheck::stored_length(tex.name));
			out += ",\"name\":";
			mipcheck::append_json_string(out, shown);
			const std::int32_t width = static_cast<std::int32_t>(tex.width);
			const std::int32_t height = static_cast<std::int32_t>(tex.height);
			out += ",\"width\":";
			append_number(out, width);
			out += ",\"height\":";
			append_number(out, height);
			const picture_place picture = picture_of(m, i, file_size);
			const char* why = picture_why(picture.fault);
			out += ",\"picture\":";
			if (why) {
				out += "null,\"why\":";
				mipcheck::append_json_string(out, why);
			} else {
				out += "{\"pos\":";
				append_number(out, picture.pos);
				out += ",\"width\":";
				append_number(out, width);
				out += ",\"height\":";
				append_number(out, height);
				out += "},\"why\":null";
			}
			out += '}';
		}
	}
};

// ---- the runs ------------------------------------------------------------------

struct check_run {
	const char* name;
	std::string json;
};

void check(void* arg)
{
	check_run& run = *static_cast<check_run*>(arg);
	enter_empty_folder();
	const web::page_files files;
	const bool partial = page_takes_partials();

	// The maps' entries, as the lister reads them (its text is not needed):
	// the page can lay out the tables while mipcheck reads the lumps.
	texture_entries entries;
	quiet_walk walk;
	(void)process_file(run.name, mipview::flavour, entries, walk, files);
	entries.json += ']';
	if (partial) {
		send_partial("maps", entries.json.data(), entries.json.size());
		entries.json = "[]";
	}

	// mipcheck --json, its lines joined into one array.
	line_forwarder printed(partial);
	const char* argv[] = {"mipcheck", "--json", "--", run.name};
	const mipcheck::run_result checked = mipcheck::run(4, argv, printed, files);
	// With partial answers the page has every line already.
	std::string lines;
	if (!partial)
		lines = std::move(printed.text);

	std::string& out = run.json;
	out = "{\"status\":";
	append_number(out, checked.status);
	out += ",\"lines\":[";
	std::size_t start = 0;
	bool first = true;
	while (start < lines.size()) {
		std::size_t end = lines.find('\n', start);
		if (end == std::string::npos)
			end = lines.size();
		if (end > start) {
			if (!first)
				out += ',';
			first = false;
			out.append(lines, start, end - start);
		}
		start = end + 1;
	}
	out += "],\"maps\":";
	out += entries.json;
	out += '}';
}

struct wash_run {
	const char* name;
	std::string json;
};

void wash(void* arg)
{
	wash_run& run = *static_cast<wash_run*>(arg);
	web::overlay_files files;
	memory_writer printed;
	walk_text walk(printed);
	mipwash::cleaning_text text(printed);
	mipwash::cleaner cleaner(text);
	(void)cleaner.wash_file(run.name, walk, files);
	const int status = cleaner.flag_error;
	const std::string& report = printed.text;

	std::vector<web::segment> segments;
	const bool read = files.changes(segments);
	files.written.clear();

	static const char hex[] = "0123456789abcdef";
	std::string& out = run.json;
	out = "{\"status\":";
	append_number(out, read ? status : 2);
	out += ",\"report\":";
	mipcheck::append_json_string(out, report);
	out += ",\"segments\":[";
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
	out += ']';
	if (!read)
		out += ",\"error\":\"the file could not be read back\"";
	out += '}';
}

// The name field of a package entry against a name, ASCII case aside.
bool entry_named(const char (&field)[PACKFILE_NAME_SIZE], std::string_view name)
{
	return equals_ascii_nocase(std::string_view(field, field_name_length(field, PACKFILE_NAME_SIZE)), name);
}

struct palette_run {
	const char* name;
	std::string json;
};

void palette(void* arg)
{
	palette_run& run = *static_cast<palette_run*>(arg);
	run.json = "null";
	if (chk_extension(run.name) != FILEFORMAT_PAK)
		return;
	constexpr std::int32_t PALETTE_SIZE = 768;
	stream data;
	web::open_page_file(data);
	package_maps package;
	if (read_package(data, mipview::flavour.package, package))
		return;
	const std::int64_t size = stream_size(data);
	for (std::uint32_t at = 0; at + PACKFILE_SIZE <= package.dirlen; at += PACKFILE_SIZE) {
		packfile_t entry;
		decode_packfile(package.directory.get() + at, entry);
		if (!entry_named(entry.name, "gfx/palette.lmp") || entry.filelen != PALETTE_SIZE ||
		    entry.filepos < 0 || (size >= 0 && entry.filepos + std::int64_t{PALETTE_SIZE} > size))
			continue;
		run.json = "{\"pos\":" + std::to_string(entry.filepos) + ",\"length\":768}";
		return;
	}
}

// Runs one exported call's work; its text, or the given one when the heap
// refused memory, is kept as the result.
template <class Run>
const char* answer(void (*work)(void*), Run& run, const char* refused)
{
	if (!web::run_guarded(work, &run))
		return refused;
	result.swap(run.json); // no allocation: the old result goes with run
	return result.c_str();
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* miptools_version()
{
	return MIPTOOLS_VERSION;
}

EMSCRIPTEN_KEEPALIVE const char* miptools_check(const char* name)
{
	check_run run{name, {}};
	return answer(check, run,
	              "{\"status\":2,\"lines\":[],\"maps\":[],\"error\":\"couldn't allocate memory\"}");
}

EMSCRIPTEN_KEEPALIVE const char* miptools_wash(const char* name)
{
	wash_run run{name, {}};
	return answer(wash, run,
	              "{\"status\":2,\"report\":\"\",\"segments\":[],"
	              "\"error\":\"couldn't allocate memory\"}");
}

EMSCRIPTEN_KEEPALIVE const char* miptools_palette(const char* name)
{
	palette_run run{name, {}};
	return answer(palette, run, "null");
}

} // extern "C"
