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
// the keys above; what it had allocated stays allocated, so the page should
// start a new worker for the next file.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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
#include "web/memory.h"
#include "web/streams.h"

namespace {

// ---- the text of a run ------------------------------------------------------

EM_JS(bool, page_takes_partials, (), { return typeof Module.miptoolsPartial === "function"; });
EM_JS(void, send_partial, (const char* kind, const char* text, std::size_t length),
      { Module.miptoolsPartial(UTF8ToString(kind), UTF8ToString(text, length)); });

// What the tools print during one exported call, in memory. Static, so that
// a run cut off by a refused allocation still finds it to release.
struct capture {
	std::FILE* file = nullptr;
	char* bytes = nullptr;
	std::size_t size = 0;
	// Where each whole line is handed to the page: the tools print into this
	// stream, which passes everything on to file at once.
	std::FILE* forwarding = nullptr;
	std::size_t forwarded = 0; // the bytes of the lines handed over
};
capture captured;

// Allocates nothing of its own: the memory stream's growth is malloc's,
// which says no by a short write.
ssize_t forward_lines(void*, const char* bytes, std::size_t n)
{
	const std::size_t put = std::fwrite(bytes, 1, n, captured.file);
	if (std::fflush(captured.file) != 0)
		return -1;
	for (;;) {
		const char* from = captured.bytes + captured.forwarded;
		const void* end = std::memchr(from, '\n', captured.size - captured.forwarded);
		if (!end)
			break;
		const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - from);
		if (length > 0)
			send_partial("line", from, length);
		captured.forwarded += length + 1;
	}
	return put == n ? static_cast<ssize_t>(n) : -1;
}

bool capture_begin(bool forward = false)
{
	captured.file = open_memstream(&captured.bytes, &captured.size);
	if (!captured.file)
		return false;
	std::FILE* out = captured.file;
	if (forward) {
		captured.forwarding = fopencookie(nullptr, "w", {nullptr, forward_lines, nullptr, nullptr});
		if (!captured.forwarding)
			return false;
		std::setvbuf(captured.forwarding, nullptr, _IONBF, 0);
		out = captured.forwarding;
	}
	set_output(out, false);
	return true;
}

// Ends the capture, whether or not the run finished; allocates nothing,
// since it also follows a refused allocation.
void capture_drop()
{
	discard_output(false);
	set_output(nullptr, false);
	if (captured.forwarding)
		std::fclose(captured.forwarding);
	captured.forwarding = nullptr;
	captured.forwarded = 0;
	if (captured.file)
		std::fclose(captured.file);
	captured.file = nullptr;
	std::free(captured.bytes);
	captured.bytes = nullptr;
	captured.size = 0;
}

// Ends the capture and gives what it caught.
std::string capture_end()
{
	std::fflush(captured.file);
	std::string text;
	if (captured.bytes)
		text.assign(captured.bytes, captured.size);
	capture_drop();
	return text;
}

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

// The entries of each map as mipview reads them, as the JSON of `maps`.
class texture_entries final : public map_handler {
public:
	std::string json = "[";

	map_summary process_bspfile(stream& data, const map_place& place) override
	{
		if (json.size() > 1)
			json += ',';
		json += "{\"entry\":";
		if (place.in_package)
			mipcheck::append_json_string(json, std::string_view(place.name, place.name_length));
		else
			json += "null";
		const map_textures m = read_map(data, place.bspofs);
		map_summary summary;
		summary.failed = m.failed;
		read_step failed = m.failed;
		std::string entries;
		if (failed == read_step::none)
			failed = list_entries(data, m, entries);
		json += ",\"messages\":";
		if (failed != read_step::none) {
			mipcheck::append_json_string(json, std::string("Error: ") + read_step_text(failed));
			json += ",\"entries\":[]}";
			return summary;
		}
		summary.present = m.present;
		json += "null,\"entries\":[";
		json += entries;
		json += "]}";
		return summary;
	}

private:
	// The entries in the order of the offset table as stored: read_map keeps
	// the present offsets alone, so the lump head is read once more.
	static read_step list_entries(stream& data, const map_textures& m, std::string& out)
	{
		const std::int64_t words = static_cast<std::int64_t>(m.nummiptex) + 1;
		const table<unsigned char> head =
			allocate_table<unsigned char>(words * static_cast<std::int64_t>(DATAOFS_SIZE));
		if (!head)
			return read_step::offsets_alloc;
		if (!stream_read_at(data, m.lumpstart, head.get(),
		                    static_cast<std::size_t>(words) * DATAOFS_SIZE))
			return read_step::offsets_read;
		const lump_t& lump = m.bspheader.lumps[LUMP_TEXTURES];
		const std::int64_t lump_end = m.lumpstart + lump.filelen;
		const std::int64_t file_size = stream_size(data);
		std::int32_t k = 0; // the next present header
		for (std::int32_t i = 0; i < m.nummiptex; i++) {
			if (i > 0)
				out += ',';
			out += "{\"index\":";
			append_number(out, i);
			if (miptex_dataofs(head.get(), static_cast<std::size_t>(i)) == MIPTEX_MISSING) {
				out += ",\"missing\":true}";
				continue;
			}
			const miptex_t& tex = m.headers[static_cast<std::size_t>(k)];
			const std::int64_t at = m.position(k);
			k++;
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
			const char* why = nullptr;
			const std::int64_t pos = at + tex.offsets[0];
			const std::int64_t end = pos + static_cast<std::int64_t>(width) * height;
			if (tex.offsets[0] == 0)
				why = "not stored in this map";
			else if (width < 1 || width > 4096 || height < 1 || height > 4096)
				why = "width or height is not between 1 and 4096";
			else if (pos < m.lumpstart || end > lump_end)
				why = "pixels lie outside the texture lump";
			else if (file_size >= 0 && end > file_size)
				why = "pixels lie beyond the end of the file";
			out += ",\"picture\":";
			if (why) {
				out += "null,\"why\":";
				mipcheck::append_json_string(out, why);
			} else {
				out += "{\"pos\":";
				append_number(out, pos);
				out += ",\"width\":";
				append_number(out, width);
				out += ",\"height\":";
				append_number(out, height);
				out += "},\"why\":null";
			}
			out += '}';
		}
		return read_step::none;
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
	if (capture_begin()) {
		discard_output(true);
		(void)process_file(run.name, mipview::flavour, entries, files);
	}
	capture_drop();
	entries.json += ']';
	if (partial) {
		send_partial("maps", entries.json.data(), entries.json.size());
		entries.json = "[]";
	}

	// mipcheck --json, its lines joined into one array.
	if (!capture_begin(partial)) {
		capture_drop();
		run.json = "{\"status\":2,\"lines\":[],\"maps\":[],\"error\":\"couldn't capture the output\"}";
		return;
	}
	const char* argv[] = {"mipcheck", "--json", "--", run.name};
	const mipcheck::run_result checked = mipcheck::run(4, argv, files);
	// With partial answers the page has every line already.
	std::string lines;
	if (partial)
		capture_drop();
	else
		lines = capture_end();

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
	if (!capture_begin()) {
		run.json = "{\"status\":2,\"report\":\"\",\"segments\":[],\"error\":\"couldn't capture the output\"}";
		return;
	}
	mipwash::cleaner cleaner;
	(void)cleaner.wash_file(run.name, files);
	int status = cleaner.flag_error;
	if (!output_flushed())
		status = 2;
	const std::string report = capture_end();

	std::vector<web::segment> segments;
	const bool read = files.changes(segments);
	files.written.clear();
	if (!read)
		status = 2;

	static const char hex[] = "0123456789abcdef";
	std::string& out = run.json;
	out = "{\"status\":";
	append_number(out, status);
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
	if (!capture_begin())
		return;
	discard_output(true);
	const char* failed = read_package(data, mipview::flavour.package, package);
	capture_drop();
	if (failed)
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
	if (!web::run_guarded(work, &run)) {
		capture_drop();
		return refused;
	}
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
