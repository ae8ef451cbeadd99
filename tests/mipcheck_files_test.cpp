// The checker over several files and folders, as the built program and in
// this process: the order of the paths as given, the folder walk, the one
// banner and the summary, the highest status; the options; the notes of
// names that collide after cleaning; and its JSON Lines, read back by
// nlohmann/json and held, object by object, against the text of the same
// run over fixtures, the fuzz seeds and the real files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_input.h"

#include "builder.h"
#include "harness.h"
#include "inprocess.h"
#include "realdata.h"

namespace {

namespace fs = std::filesystem;
using fixture::bytes;

#if defined(_WIN32)
const std::string sep = "\\";
#else
const std::string sep = "/";
#endif

const std::string banner = "MipCheck\nPart of miptools, free software under the MIT license.\n\n";
const std::string usage = "Usage: MipCheck [--json] <bsp or pak file or folder>...\n\n"
                          "How to contact the author:\n"
                          "Report problems on the miptools project's issue tracker.\n";
const std::string help =
	"Usage: MipCheck [--json] <bsp or pak file or folder>...\n"
	"  --json     one JSON object per line instead of text\n"
	"  --help     this text; nothing is checked\n"
	"  --version  the version; nothing is checked\n"
	"  --         every word after it is a path\n"
	"Exit status 0: cleaning would change nothing\n"
	"Exit status 1: cleaning would change bytes\n"
	"Exit status 2: a map or a file cannot be checked or predicted, or a wrong command line\n";
const std::string not_found = "Warning: file not found\n";
const std::string empty_folder = "Error: no .bsp or .pak file in this folder\n";

std::string processing(const std::string& path)
{
	return "*** Processing \"" + path + "\"\n";
}

std::string summary(int files, int s0, int s1, int s2)
{
	return "summary: " + std::to_string(files) + " files, status 0: " + std::to_string(s0) +
	       ", status 1: " + std::to_string(s1) + ", status 2: " + std::to_string(s2) + "\n";
}

// ---- fixtures ------------------------------------------------------------------

bytes clean_map()
{
	return fixture::make_map({{"wall", 64, 32}, {"floor", 16, 16, false, 8}}).data;
}

bytes dirty_map()
{
	return fixture::make_map({{fixture::raw("stone\0rs\\Michel\""), 64, 64},
	                          {"sky4", 128, 64},
	                          {"gone", 1, 1, true},
	                          {"ABCDEFGHIJKLMNOP", 16, 16}})
		.data;
}

// A map of a version that no reader takes, or with version given.
bytes bad_version_map(std::uint32_t version = 28)
{
	bytes b = clean_map();
	fixture::put_le32(b, 0, version);
	return b;
}

// Cleaning makes names the same: three different ones, and two with bytes
// from 0x80 and a quote, each group noted once.
bytes colliding_map()
{
	return fixture::make_map({{"metal5_8_rusted1", 8, 8},
	                          {fixture::raw("\xe9t\xe9\"brick_0001A"), 8, 8},
	                          {"metal5_8_rusted2", 8, 8},
	                          {"metal5_8_rusted", 8, 8},
	                          {fixture::raw("\xe9t\xe9\"brick_0001B"), 8, 8}})
		.data;
}

// ---- runs ----------------------------------------------------------------------

harness::result check(const std::vector<std::string>& args)
{
	return harness::run(MIPCHECK_PATH, args);
}

// What a run on the path alone prints after its banner, and its status.
struct section {
	std::string text;
	int status = -1;
};

section alone(const std::string& path)
{
	const harness::result r = check({path});
	EXPECT_EQ(r.out.substr(0, banner.size()), banner) << path;
	return {r.out.substr(std::min(banner.size(), r.out.size())), r.status};
}

// The same in this process over the system's files: for the long lists.
section alone_here(const std::string& path)
{
	const inprocess::result r = inprocess::run(inprocess::tool::mipcheck, {path}, system_files());
	EXPECT_EQ(r.out.substr(0, banner.size()), banner) << path;
	return {r.out.substr(std::min(banner.size(), r.out.size())), r.status};
}

// The text that a run over the items (as the walk gives them) prints: the
// banner, each one's section as a run on it alone prints it, the summary.
void expect_run_of(const std::vector<std::string>& args, const std::vector<std::string>& items,
                   const std::string& expected_summary, int expected_status)
{
	std::string text = banner;
	int worst = 0;
	for (const std::string& item : items) {
		const section s = alone(item);
		text += s.text;
		worst = std::max(worst, s.status);
	}
	text += expected_summary;
	const harness::result r = check(args);
	EXPECT_EQ(r.out, text);
	EXPECT_EQ(r.status, expected_status);
	EXPECT_EQ(worst, expected_status);
}

// A tree of maps and packages with names that sort differently by bytes,
// by folder and by case.
struct tree {
	harness::scratch_dir dir;
	std::string root = dir.path("tree");
	std::vector<std::string> walked; // the files under root, in byte order

	tree()
	{
		for (const char* folder : {"a", "m", "sub2/deeper", "empty"})
			fs::create_directories(fs::path(root + sep + folder));
		const std::vector<std::pair<std::string, bytes>> files = {
			{"n.bsp", clean_map()},
			{"m" + sep + "x.bsp", dirty_map()},
			{"a.pak", fixture::make_pak({{"maps/d.bsp", dirty_map()}}).data},
			{"a-b.bsp", clean_map()},
			{"a" + sep + "inner.bsp", clean_map()},
			{"A.Bsp", bad_version_map()},
			{"sub2" + sep + "deeper" + sep + "d.PAK", fixture::make_pak({{"maps/c.bsp", clean_map()}}).data},
			{"notes.txt", clean_map()},
			{"map.bsp.old", clean_map()},
			{"bsp", clean_map()},
		};
		for (const auto& [name, data] : files)
			fixture::write_file(root + sep + name, data);
		for (const char* name : {"A.Bsp", "a-b.bsp", "a.pak", "a/inner.bsp", "m/x.bsp", "n.bsp",
		                         "sub2/deeper/d.PAK"}) {
			std::string n = name;
			std::replace(n.begin(), n.end(), '/', sep[0]);
			walked.push_back(root + sep + n);
		}
	}
};

// ---- 1. several files and folders ------------------------------------------------

TEST(MipcheckFiles, PathsInTheOrderGivenWithOneBannerAndTheSummary)
{
	harness::scratch_dir dir;
	const std::string clean = dir.path("clean.bsp"), dirty = dir.path("dirty.bsp"),
	                  broken = dir.path("broken.bsp"), missing = dir.path("missing.bsp"),
	                  empty = dir.path("empty");
	fixture::write_file(clean, clean_map());
	fixture::write_file(dirty, dirty_map());
	fixture::write_file(broken, bad_version_map());
	fs::create_directory(fs::path(empty));

	// Each file alone: no summary.
	const section c = alone(clean), d = alone(dirty), b = alone(broken), m = alone(missing);
	EXPECT_EQ(c.status, 0);
	EXPECT_EQ(d.status, 1);
	EXPECT_EQ(b.status, 2);
	EXPECT_EQ(m.text, processing(missing) + not_found);
	EXPECT_EQ(m.status, 2);
	const section e = alone(empty);
	EXPECT_EQ(e.text, processing(empty) + empty_folder);
	EXPECT_EQ(e.status, 2);
	for (const section* s : {&c, &d, &b})
		EXPECT_EQ(s->text.find("summary:"), std::string::npos) << s->text;

	const struct {
		std::vector<std::string> paths;
		std::string summary;
		int status;
	} rows[] = {
		{{clean, clean}, summary(2, 2, 0, 0), 0},
		{{dirty, clean}, summary(2, 1, 1, 0), 1},
		{{clean, dirty}, summary(2, 1, 1, 0), 1},
		// A missing file does not stop the files after it.
		{{missing, clean, dirty}, summary(3, 1, 1, 1), 2},
		{{dirty, broken, clean}, summary(3, 1, 1, 1), 2},
		{{empty, clean}, summary(2, 1, 0, 1), 2},
		{{clean, dirty, missing, empty, broken, clean}, summary(6, 2, 1, 3), 2},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.paths.size());
		expect_run_of(row.paths, row.paths, row.summary, row.status);
	}
}

TEST(MipcheckFiles, FolderIsWalkedInByteOrderOfItsPaths)
{
	const tree t;
	// Seven files: nested folders, mixed-case extensions; names that only
	// end in .bsp count, and an empty folder inside adds nothing.
	expect_run_of({t.root}, t.walked, summary(7, 4, 2, 1), 2);
	// Among other paths, in the place given; the same folder twice is walked twice.
	harness::scratch_dir other;
	const std::string clean = other.path("z.bsp");
	fixture::write_file(clean, clean_map());
	std::vector<std::string> items = {clean};
	items.insert(items.end(), t.walked.begin(), t.walked.end());
	items.push_back(clean);
	items.insert(items.end(), t.walked.begin(), t.walked.end());
	expect_run_of({clean, t.root, clean, t.root}, items, summary(16, 10, 4, 2), 2);
	// A folder with one file is one item: no summary.
	const std::string deeper = t.root + sep + "sub2" + sep + "deeper";
	expect_run_of({deeper}, {deeper + sep + "d.PAK"}, "", 0);
	// A folder written with its separator at the end gets none added.
	expect_run_of({deeper + sep}, {deeper + sep + "d.PAK"}, "", 0);
}

TEST(MipcheckFiles, LinkToAFolderInsideIsNotFollowed)
{
#if defined(_WIN32)
	GTEST_SKIP() << "links to folders are made on POSIX systems only";
#else
	const tree t;
	fs::create_directory_symlink("sub2", fs::path(t.root) / "link");
	fs::create_directory_symlink("..", fs::path(t.root) / "a" / "up");
	// A link to a map file is a map.
	fs::create_symlink("n.bsp", fs::path(t.root) / "o.bsp");
	std::vector<std::string> walked = t.walked;
	walked.push_back(t.root + "/o.bsp");
	std::sort(walked.begin(), walked.end());
	expect_run_of({t.root}, walked, summary(8, 5, 2, 1), 2);
	// Named on the command line, a link to a folder is walked.
	const std::string link = t.root + "/link";
	expect_run_of({link}, {link + "/deeper/d.PAK"}, "", 0);
#endif
}

TEST(MipcheckFiles, WordsAfterTheFirstPathArePaths)
{
	harness::scratch_dir dir;
	const std::string clean = dir.path("clean.bsp");
	fixture::write_file(clean, clean_map());
	const harness::result r = check({clean, "--json", "--help", "-x", "--"});
	EXPECT_EQ(r.out, banner + alone(clean).text + processing("--json") + not_found + processing("--help") +
	                     not_found + processing("-x") + not_found + processing("--") + not_found +
	                     summary(5, 1, 0, 4));
	EXPECT_EQ(r.status, 2);
}

// ---- 2. options ------------------------------------------------------------------

// Changes the current folder for as long as it lives.
class current_folder {
public:
	explicit current_folder(const std::string& to) : before_(fs::current_path()) { fs::current_path(fs::path(to)); }
	~current_folder()
	{
		std::error_code ignored;
		fs::current_path(before_, ignored);
	}
	current_folder(const current_folder&) = delete;
	current_folder& operator=(const current_folder&) = delete;

private:
	fs::path before_;
};

TEST(MipcheckFiles, Options)
{
	harness::scratch_dir dir;
	const std::string clean = dir.path("clean.bsp");
	fixture::write_file(clean, clean_map());
	const std::string version = "mipcheck (miptools) " MIPTOOLS_PROJECT_VERSION "\n";
	const std::string clean_text = alone(clean).text;
	const std::string clean_json_head = "{\"type\":\"map\",\"file\":";

	const struct {
		std::vector<std::string> args;
		std::string out;
		int status;
	} rows[] = {
		{{"--help"}, help, 0},
		{{"--version"}, version, 0},
		// Either with other words prints its text and checks nothing.
		{{"--help", clean}, help, 0},
		{{"--version", clean, "--help"}, version, 0},
		{{"--json", "--help", clean}, help, 0},
		{{"--help", "--bogus"}, help, 0},
		{{"--version", "--help"}, version, 0},
		{{"--help", "--version"}, help, 0},
		{{}, banner + usage, 2},
		{{"--bogus", clean}, banner + usage, 2},
		{{"-x", clean}, banner + usage, 2},
		{{"--json"}, usage, 2},
		{{"--json", "--bogus", clean}, usage, 2},
		{{"--bogus", "--json", clean}, usage, 2},
		{{"--"}, banner + usage, 2},
		{{"--", clean}, banner + clean_text, 0},
		{{"--", "--help"}, banner + processing("--help") + not_found, 2},
		{{"--", "--", clean}, banner + processing("--") + not_found + clean_text + summary(2, 1, 0, 1), 2},
		// A lone "-" is a path.
		{{"-"}, banner + processing("-") + not_found, 2},
	};
	for (const auto& row : rows) {
		std::string shown;
		for (const std::string& a : row.args)
			shown += "[" + a + "]";
		const harness::result r = check(row.args);
		EXPECT_EQ(r.out, row.out) << shown;
		EXPECT_EQ(r.status, row.status) << shown;
	}

	// --json alone among the options: only JSON Lines.
	for (const std::vector<std::string>& args : {std::vector<std::string>{"--json", clean},
	                                             {"--json", "--", clean}, {"--json", "--json", clean}}) {
		const harness::result r = check(args);
		EXPECT_EQ(r.out.substr(0, clean_json_head.size()), clean_json_head) << r.out;
		EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
		EXPECT_EQ(r.status, 0);
	}
}

TEST(MipcheckFiles, DashDashThenAPathThatStartsWithADash)
{
	harness::scratch_dir dir;
	fixture::write_file(dir.path("-x.bsp"), dirty_map());
	const std::string expected = alone(dir.path("-x.bsp")).text;
	const current_folder here(dir.root());
	const harness::result r = check({"--", "-x.bsp"});
	// The same lines, the path as given.
	std::string shown = expected;
	shown.replace(0, processing(dir.path("-x.bsp")).size(), processing("-x.bsp"));
	EXPECT_EQ(r.out, banner + shown);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(check({"-x.bsp"}).out, banner + usage);
	// In this process over a file in memory, the same.
	memory_files files;
	files.add("-x.bsp", dirty_map());
	const inprocess::result mem = inprocess::run(inprocess::tool::mipcheck, {"--", "-x.bsp"}, files);
	EXPECT_EQ(mem.out, banner + shown);
	EXPECT_EQ(mem.status, 1);
}


// ---- 3. names that collide after cleaning -----------------------------------------

std::string sums_line(const mipcheck::checksums& c)
{
	return std::to_string(c.checksum) + " " + std::to_string(c.checksum2);
}

TEST(MipcheckFiles, CollisionNotes)
{
	using fixture::raw;
	const struct {
		const char* id;
		std::vector<fixture::texture> textures;
		std::string changes; // change lines, then notes
		int changed;
		int present;
	} rows[] = {
		{"TwoFields",
		 {{"metal5_8_rusted1"}, {"metal5_8_rusted2"}},
		 "\"metal5_8_rusted1\" becomes \"metal5_8_rusted\"\n"
		 "\"metal5_8_rusted2\" becomes \"metal5_8_rusted\"\n"
		 "note: 2 different names become \"metal5_8_rusted\"\n",
		 2, 2},
		// A header whose name is already what the others become is one of them.
		{"ThreeFieldsOneAlreadyClean",
		 {{"metal5_8_rusted"}, {"metal5_8_rusted1"}, {"metal5_8_rusted2"}},
		 "\"metal5_8_rusted1\" becomes \"metal5_8_rusted\"\n"
		 "\"metal5_8_rusted2\" becomes \"metal5_8_rusted\"\n"
		 "note: 3 different names become \"metal5_8_rusted\"\n",
		 2, 3},
		// The same name twice counts once; a missing entry is no name.
		{"SameNameTwice",
		 {{"metal5_8_rusted1"}, {"gone", 1, 1, true}, {"metal5_8_rusted1"}, {"metal5_8_rusted"}},
		 "\"metal5_8_rusted1\" becomes \"metal5_8_rusted\"\n"
		 "\"metal5_8_rusted1\" becomes \"metal5_8_rusted\"\n"
		 "note: 2 different names become \"metal5_8_rusted\"\n",
		 2, 3},
		// Stale bytes after the zero are no part of the name: no note.
		{"StaleTailsAreTheSameName",
		 {{raw("wall\0old")}, {raw("wall\0new")}, {"wall"}},
		 "\"wall\\0old\" becomes \"wall\"\n\"wall\\0new\" becomes \"wall\"\n", 2, 3},
		// Case is kept: no note.
		{"CaseDiffers", {{"Metal5_8_rusted1"}, {"metal5_8_rusted2"}},
		 "\"Metal5_8_rusted1\" becomes \"Metal5_8_rusted\"\n"
		 "\"metal5_8_rusted2\" becomes \"metal5_8_rusted\"\n", 2, 2},
		// Escaped names, two groups in the order of their first header.
		{"EscapedNamesTwoGroups",
		 {{raw("\xe9t\xe9\"brick\\00001A")}, {"metal5_8_rusted1"}, {"metal5_8_rusted2"},
		  {raw("\xe9t\xe9\"brick\\00001B")}, {raw("\x80\x01\x7f_________zz\xff\x01")},
		  {raw("\x80\x01\x7f_________zz\xff\x02")}},
		 "\"\\xe9t\\xe9\\\"brick\\\\00001A\" becomes \"\\xe9t\\xe9\\\"brick\\\\00001\"\n"
		 "\"metal5_8_rusted1\" becomes \"metal5_8_rusted\"\n"
		 "\"metal5_8_rusted2\" becomes \"metal5_8_rusted\"\n"
		 "\"\\xe9t\\xe9\\\"brick\\\\00001B\" becomes \"\\xe9t\\xe9\\\"brick\\\\00001\"\n"
		 "\"\\x80\\x01\\x7f_________zz\\xff\\x01\" becomes \"\\x80\\x01\\x7f_________zz\\xff\"\n"
		 "\"\\x80\\x01\\x7f_________zz\\xff\\x02\" becomes \"\\x80\\x01\\x7f_________zz\\xff\"\n"
		 "note: 2 different names become \"\\xe9t\\xe9\\\"brick\\\\00001\"\n"
		 "note: 2 different names become \"metal5_8_rusted\"\n"
		 "note: 2 different names become \"\\x80\\x01\\x7f_________zz\\xff\"\n",
		 6, 6},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.id);
		const bytes data = fixture::make_map(row.textures).data;
		memory_files files;
		files.add("m.bsp", data);
		const inprocess::result r = inprocess::run(inprocess::tool::mipcheck, {"m.bsp"}, files);
		ASSERT_EQ(r.maps.size(), 1u);
		const mipcheck::map_outcome& o = r.maps[0];
		// The last line is the map's own: the notes change no verdict.
		EXPECT_EQ(r.out, banner + processing("m.bsp") + "checksums " + sums_line(o.before) + "\n" + row.changes +
		                     "after cleaning: checksums " + sums_line(o.after) + " (" + std::to_string(row.changed) +
		                     " of " + std::to_string(row.present) + " texture headers change)\n");
		EXPECT_EQ(r.status, 1);

		// In a package, the same lines before the map's last line, and the
		// other maps' lines as they were.
		const bytes pak = fixture::make_pak({{"maps/m.bsp", data}, {"maps/c.bsp", clean_map()}}).data;
		memory_files in_pak;
		in_pak.add("p.pak", pak);
		const inprocess::result p = inprocess::run(inprocess::tool::mipcheck, {"p.pak"}, in_pak);
		ASSERT_EQ(p.maps.size(), 2u);
		EXPECT_EQ(p.out, banner + processing("p.pak") + "Found map \"maps/m.bsp\" checksums " +
		                     sums_line(p.maps[0].before) + "\n" + row.changes + "after cleaning: checksums " +
		                     sums_line(p.maps[0].after) + " (" + std::to_string(row.changed) + " of " +
		                     std::to_string(row.present) + " texture headers change)\n\n" +
		                     "Found map \"maps/c.bsp\" checksums " + sums_line(p.maps[1].before) +
		                     "\nclean: cleaning changes nothing\n\n");
		EXPECT_EQ(p.status, 1);
	}
}


// ---- 4. JSON Lines against the text of the same run -----------------------------

// The bytes of a string that nlohmann/json parsed (UTF-8), one per code
// point; a code point above U+00FF fails the test.
std::string code_points_as_bytes(const std::string& utf8)
{
	std::string out;
	for (std::size_t i = 0; i < utf8.size(); i++) {
		const unsigned char lead = static_cast<unsigned char>(utf8[i]);
		if (lead < 0x80) {
			out += static_cast<char>(lead);
		} else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
			out += static_cast<char>(((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu));
		} else {
			ADD_FAILURE() << "a code point above U+00FF at byte " << i;
			return out;
		}
	}
	return out;
}

std::optional<std::string> bytes_of(const nlohmann::json& v)
{
	if (v.is_null())
		return std::nullopt;
	EXPECT_TRUE(v.is_string()) << v.dump();
	return v.is_string() ? code_points_as_bytes(v.get<std::string>()) : std::string();
}

// The text of a run, read from a cursor.
struct reader {
	std::string s;
	std::size_t at = 0;

	bool take(const std::string& literal)
	{
		if (s.compare(at, literal.size(), literal) != 0)
			return false;
		at += literal.size();
		return true;
	}
	std::string line()
	{
		std::size_t nl = s.find('\n', at);
		if (nl == std::string::npos)
			nl = s.size();
		std::string l = s.substr(at, nl - at);
		at = std::min(s.size(), nl + 1);
		return l;
	}
	std::string rest() const { return s.substr(at, 300); }
};

// A quoted name of the text at line[at], its escapes undone: \0, \\, \",
// \xNN; anything else is no name.
std::optional<std::string> unescape_quoted(const std::string& line, std::size_t& at)
{
	if (at >= line.size() || line[at] != '"')
		return std::nullopt;
	std::string out;
	for (at++; at < line.size(); at++) {
		const unsigned char c = static_cast<unsigned char>(line[at]);
		if (c == '"') {
			at++;
			return out;
		}
		if (c < 0x20 || c >= 0x7F)
			return std::nullopt;
		if (c != '\\') {
			out += static_cast<char>(c);
			continue;
		}
		if (++at >= line.size())
			return std::nullopt;
		const char e = line[at];
		if (e == '0') {
			out += '\0';
		} else if (e == '\\' || e == '"') {
			out += e;
		} else if (e == 'x' && at + 2 < line.size()) {
			const std::string digits = line.substr(at + 1, 2);
			if (digits.find_first_not_of("0123456789abcdef") != std::string::npos)
				return std::nullopt;
			out += static_cast<char>(std::stoi(digits, nullptr, 16));
			at += 2;
		} else {
			return std::nullopt;
		}
	}
	return std::nullopt;
}

std::string number(const nlohmann::json& v)
{
	return v.is_number_integer() ? std::to_string(v.get<std::int64_t>()) : "<" + v.dump() + ">";
}

// One map's object against the text at the reader: every field of the one
// is told by the lines of the other.
void expect_map_in_text(const nlohmann::json& map, reader& text)
{
	SCOPED_TRACE(map.dump());
	const std::vector<std::string> keys = {"type", "file", "entry", "version", "checksum", "checksum2",
	                                       "error", "changes", "notes", "present", "verdict", "after"};
	EXPECT_EQ(map.size(), keys.size());
	for (const std::string& k : keys)
		ASSERT_TRUE(map.contains(k)) << k;

	const std::optional<std::string> entry = bytes_of(map["entry"]);
	if (entry) {
		ASSERT_TRUE(text.take("Found map \"" + *entry + "\" ")) << text.rest();
	}
	// The first line: the checksums, or the error.
	const std::string first = text.line();
	const std::optional<std::string> error = bytes_of(map["error"]);
	if (map["checksum"].is_null()) {
		EXPECT_TRUE(map["checksum2"].is_null());
		ASSERT_TRUE(error.has_value());
		EXPECT_EQ(first, "Error: " + *error);
	} else {
		EXPECT_FALSE(error.has_value());
		EXPECT_EQ(first, "checksums " + number(map["checksum"]) + " " + number(map["checksum2"]));
	}
	// The version: null where not even four bytes could be read. A map read
	// past its header whose version mipwash and mipview do not read has its
	// line after the first; any other version but 29 is not read.
	const std::map<std::string, std::string> served = {{"30", "version 30"}, {"BSP2", "BSP2"}, {"2PSB", "2PSB"}};
	ASSERT_TRUE(map["version"].is_null() || map["version"].is_string()) << map["version"];
	const std::optional<std::string> version = bytes_of(map["version"]);
	const bool header_read = first != "Error: couldn't read bsp header";
	if (!version) {
		EXPECT_FALSE(header_read);
	} else if (*version != "29" && !served.count(*version)) {
		EXPECT_TRUE(!header_read || first == "Error: unknown BSP version") << first;
	} else {
		EXPECT_NE(first, "Error: unknown BSP version");
	}
	if (version && served.count(*version) && header_read) {
		EXPECT_TRUE(text.take(served.at(*version) + " map: mipwash and mipview read version 29 maps only\n"))
			<< text.rest();
		EXPECT_EQ(map["verdict"], "refused");
		EXPECT_FALSE(map["present"].is_null());
	}
	// The change lines.
	std::vector<std::pair<std::string, std::string>> changes;
	while (text.at < text.s.size() && text.s[text.at] == '"') {
		const std::string l = text.line();
		std::size_t at = 0;
		const std::optional<std::string> from = unescape_quoted(l, at);
		const bool middle = l.compare(at, 9, " becomes ") == 0;
		at += 9;
		const std::optional<std::string> to = middle ? unescape_quoted(l, at) : std::nullopt;
		ASSERT_TRUE(from && to && at == l.size()) << "not a change line: " << l;
		changes.emplace_back(*from, *to);
	}
	ASSERT_TRUE(map["changes"].is_array());
	std::vector<std::pair<std::string, std::string>> json_changes;
	for (const nlohmann::json& c : map["changes"]) {
		EXPECT_EQ(c.size(), 2u);
		json_changes.emplace_back(bytes_of(c["from"]).value_or("<null>"), bytes_of(c["to"]).value_or("<null>"));
	}
	EXPECT_EQ(json_changes, changes);
	// The notes.
	std::vector<std::string> notes;
	while (text.take("note: ")) {
		const std::string l = text.line();
		const std::size_t digits = l.find_first_not_of("0123456789");
		const std::string middle = " different names become ";
		ASSERT_TRUE(digits > 0 && digits != std::string::npos && l.compare(digits, middle.size(), middle) == 0) << l;
		EXPECT_GE(std::stol(l.substr(0, digits)), 2) << l;
		std::size_t at = digits + middle.size();
		const std::optional<std::string> name = unescape_quoted(l, at);
		ASSERT_TRUE(name && at == l.size()) << l;
		notes.push_back(*name);
	}
	ASSERT_TRUE(map["notes"].is_array());
	std::vector<std::string> json_notes;
	for (const nlohmann::json& n : map["notes"])
		json_notes.push_back(bytes_of(n).value_or("<null>"));
	EXPECT_EQ(json_notes, notes);
	// The last line.
	const std::string last = text.line();
	const std::string verdict = map["verdict"].is_string() ? map["verdict"].get<std::string>() : "<not a string>";
	const nlohmann::json& after = map["after"];
	if (!after.is_null()) {
		EXPECT_EQ(after.size(), 2u);
		ASSERT_TRUE(after.contains("checksum") && after.contains("checksum2"));
	}
	const std::string k = std::to_string(changes.size());
	const std::string n = map["present"].is_null() ? "<null>" : number(map["present"]);
	if (verdict == "clean") {
		EXPECT_EQ(last, "clean: cleaning changes nothing");
		EXPECT_TRUE(changes.empty());
		EXPECT_FALSE(map["present"].is_null());
		if (map["checksum"].is_null()) {
			EXPECT_TRUE(after.is_null());
		} else {
			ASSERT_FALSE(after.is_null());
			EXPECT_EQ(after["checksum"], map["checksum"]);
			EXPECT_EQ(after["checksum2"], map["checksum2"]);
		}
	} else if (verdict == "changes") {
		EXPECT_FALSE(changes.empty());
		if (map["checksum"].is_null()) {
			EXPECT_TRUE(after.is_null());
			EXPECT_EQ(last, "after cleaning: " + k + " of " + n + " texture headers change");
		} else {
			ASSERT_FALSE(after.is_null());
			EXPECT_EQ(last, "after cleaning: checksums " + number(after["checksum"]) + " " +
			                    number(after["checksum2"]) + " (" + k + " of " + n + " texture headers change)");
		}
	} else {
		const std::map<std::string, std::string> lines = {
			{"unknown", "after cleaning: unknown, records overlap"},
			{"refused", "not cleaned: mipwash reports an error for this map"},
			{"stopped", "not cleaned: mipwash stops at an earlier error"},
		};
		const auto it = lines.find(verdict);
		ASSERT_NE(it, lines.end()) << "verdict " << verdict;
		EXPECT_EQ(last, it->second);
		EXPECT_TRUE(changes.empty());
		EXPECT_TRUE(after.is_null());
	}
	if (entry) {
		EXPECT_TRUE(text.take("\n")) << text.rest();
	}
}

// Only printable ASCII and the platform's line ends; the text with them as "\n".
std::string printable_lines(const std::string& raw)
{
	std::string out;
	for (std::size_t i = 0; i < raw.size(); i++) {
		const unsigned char c = static_cast<unsigned char>(raw[i]);
#if defined(_WIN32)
		if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
			continue;
		EXPECT_FALSE(c == '\n' && (i == 0 || raw[i - 1] != '\r')) << "a bare line end at byte " << i;
#endif
		if (c == '\n') {
			out += '\n';
			continue;
		}
		EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << static_cast<int>(c) << " at " << i;
		if (c < 0x20 || c >= 0x7F)
			return out;
		out += static_cast<char>(c);
	}
	return out;
}

struct json_tally {
	int files = 0;
	int maps = 0;
	std::map<std::string, int> verdicts;
	std::map<std::string, int> versions; // by the JSON of each map's version
};

// mipcheck --json over the words against mipcheck over the same words, and
// each file's status against a run on that file alone.
json_tally expect_json_told_by_text(const std::vector<std::string>& words)
{
	harness::run_options raw;
	raw.raw_output = true;
	std::vector<std::string> json_args = {"--json"};
	json_args.insert(json_args.end(), words.begin(), words.end());
	const harness::result json_run = harness::run(MIPCHECK_PATH, json_args, raw);
	const harness::result text_run = check(words);
	EXPECT_EQ(json_run.status, text_run.status);
	const std::string json = printable_lines(json_run.out);

	reader text{text_run.out};
	EXPECT_TRUE(text.take(banner));
	json_tally tally;
	int counts[3] = {};
	int worst = 0;
	std::vector<nlohmann::json> maps;
	reader lines{json};
	while (lines.at < lines.s.size()) {
		const std::string line = lines.line();
		nlohmann::json object;
		try {
			object = nlohmann::json::parse(line);
		} catch (const nlohmann::json::exception& e) {
			ADD_FAILURE() << "not JSON: " << line << ": " << e.what();
			return tally;
		}
		EXPECT_TRUE(object.is_object()) << line;
		if (object.value("type", "") == "map") {
			maps.push_back(object);
			continue;
		}
		EXPECT_EQ(object.value("type", ""), "file") << line;
		EXPECT_EQ(object.size(), 4u) << line;
		const std::string file = bytes_of(object["file"]).value_or("");
		SCOPED_TRACE(file);
		// The file's section: its line, its message, its maps.
		const std::size_t start = text.at;
		EXPECT_TRUE(text.take(processing(file))) << text.rest();
		if (const std::optional<std::string> error = bytes_of(object["error"])) {
			const std::string l = text.line();
			EXPECT_TRUE(l == "Warning: " + *error || l == "Error: " + *error) << l;
		}
		for (const nlohmann::json& m : maps) {
			EXPECT_EQ(bytes_of(m["file"]), file);
			expect_map_in_text(m, text);
			tally.maps++;
			tally.verdicts[m.value("verdict", "")]++;
			tally.versions[m["version"].dump()]++;
		}
		maps.clear();
		// The status and the section are a run's on that file alone.
		const section s = alone_here(file);
		EXPECT_EQ(text.s.substr(start, text.at - start), s.text);
		const int status = object["status"].is_number_integer() ? object["status"].get<int>() : -1;
		EXPECT_EQ(status, s.status) << line;
		if (status >= 0 && status <= 2)
			counts[status]++;
		worst = std::max(worst, status);
		tally.files++;
	}
	EXPECT_TRUE(maps.empty()) << "map objects after the last file's";
	if (tally.files > 1) {
		EXPECT_TRUE(text.take(summary(tally.files, counts[0], counts[1], counts[2])));
	}
	EXPECT_EQ(text.at, text.s.size()) << "text left over: " << text.rest();
	EXPECT_EQ(json_run.status, worst);
	return tally;
}

TEST(MipcheckJson, FixturesAndTheExamples)
{
	harness::scratch_dir dir;
	const bytes dirty = dirty_map();
	bytes pak_beyond = fixture::make_pak({{"maps/a.bsp", clean_map()}}).data;
	fixture::put_le32(pak_beyond, 4, static_cast<std::uint32_t>(pak_beyond.size() + 64));
	bytes pak_count0 = fixture::make_pak({{"maps/a.bsp", clean_map()}}).data;
	fixture::put_le32(pak_count0, 8, 0);
	bytes lump_beyond = dirty;
	fixture::put_le32(lump_beyond, fixture::lump_len_field(14), 1000);
	fixture::put_le32(lump_beyond, fixture::lump_ofs_field(14), 124);
	const fixture::map overlapping = fixture::make_map({{"a"}, {"b"}});
	bytes overlap = overlapping.data;
	fixture::put_le32(overlap, static_cast<std::size_t>(overlapping.lump_start) + 8,
	                  static_cast<std::uint32_t>(overlapping.header_pos[0] - overlapping.lump_start + 20));
	const std::vector<std::pair<std::string, bytes>> files = {
		{"clean.bsp", clean_map()},
		{"dirty.bsp", dirty},
		{"collide.bsp", colliding_map()},
		{"truncated.bsp", fixture::prefix(dirty, 100)},
		{"cut.bsp", fixture::prefix(dirty, dirty.size() - 30)},
		{"version.bsp", bad_version_map()},
		{"ibsp.bsp", bad_version_map(0x50534249)},
		{"v30.bsp", bad_version_map(30)},
		{"bsp2.bsp", bad_version_map(0x32505342)},
		{"2psb.bsp", bad_version_map(0x42535032)},
		{"bsp2-short.bsp", fixture::prefix(bad_version_map(0x32505342), 60)},
		{"three-bytes.bsp", fixture::prefix(dirty, 3)},
		{"no-entries.bsp", fixture::make_map({}).data},
		{"lump-beyond.bsp", lump_beyond},
		{"overlap.bsp", overlap},
		{"dir-beyond.pak", pak_beyond},
		{"count0.pak", pak_count0},
		{"short.pak", {'P', 'A', 'C', 'K', 0}},
		{"notapak.pak", clean_map()},
		{"notes.txt", clean_map()},
		{"mixed.pak", fixture::make_pak({{"maps/d\xe9\x01\"\\.bsp", dirty}, {"maps/v.bsp", bad_version_map()},
		                                 {"maps/c.bsp", clean_map()}, {"maps/x.bsp", colliding_map()},
		                                 {"maps/b2.bsp", bad_version_map(0x32505342)}})
		                  .data},
		{"nomaps.pak", fixture::make_pak({{"readme.txt", {'h', 'i'}}}).data},
	};
	std::vector<std::string> words;
	for (const auto& [name, data] : files) {
		fixture::write_file(dir.path(name), data);
		words.push_back(dir.path(name));
	}
	words.push_back(dir.path("missing.bsp"));
	fs::create_directory(dir.path("empty"));
	words.push_back(dir.path("empty"));
	const std::string examples = std::string(MIPTOOLS_SOURCE_DIR) + sep + "examples" + sep;
	words.push_back(examples + "example.bsp");
	words.push_back(examples + "example.pak");

	json_tally t = expect_json_told_by_text(words);
	EXPECT_EQ(t.files, static_cast<int>(words.size()));
	for (const char* v : {"clean", "changes", "unknown", "refused", "stopped"})
		EXPECT_GE(t.verdicts[v], 1) << v;
	for (const char* v : {"\"29\"", "\"30\"", "\"BSP2\"", "\"2PSB\"", "\"28\"", "\"IBSP\"", "null"})
		EXPECT_GE(t.versions[v], 1) << v;
	// Each file alone too: no summary, the same objects.
	for (const std::string& w : words)
		expect_json_told_by_text({w});
	// A folder of them, walked.
	expect_json_told_by_text({dir.root()});
}

TEST(MipcheckJson, FuzzSeeds)
{
	const fs::path seeds = MIPTOOLS_SEEDS;
	if (!fs::is_directory(seeds))
		GTEST_SKIP() << "no fuzz seeds at " << seeds.string() << " (written when the fuzz seeds are built)";
	harness::scratch_dir dir;
	std::vector<std::string> words;
	for (const auto& e : fs::directory_iterator(seeds)) {
		const bytes b = fixture::read_file(e.path().string());
		const fuzz_input::input in = fuzz_input::read(b.data(), b.size());
		if (!in.name)
			continue;
		// The seed's name with the extension that its first byte chose.
		const std::string name = e.path().filename().string() + fs::path(in.name).extension().string();
		fixture::write_file(dir.path(name), in.content);
		words.push_back(dir.path(name));
	}
	std::sort(words.begin(), words.end());
	const json_tally t = expect_json_told_by_text(words);
	EXPECT_GE(t.files, 20);
	EXPECT_GE(t.maps, 20);
}

TEST(MipcheckJson, RealFiles)
{
	const std::string realdata = realdata_folder();
	if (!fs::is_directory(realdata))
		GTEST_SKIP() << "real data folder " << realdata << " is absent";
	const json_tally t = expect_json_told_by_text({realdata});
	EXPECT_GE(t.files, 20);
	EXPECT_GE(t.maps, 20);
}

} // namespace
