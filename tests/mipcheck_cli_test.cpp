// The checker's pieces for several paths and JSON Lines, as units: the JSON
// strings and lines, read back by an independent parser (nlohmann/json)
// down to each byte; the notes of names that collide after cleaning; the
// command line; the walk of folders over trees made on disk here, and, on
// Windows, the expansion of wildcards.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "mipcheck/collisions.h"
#include "mipcheck/json.h"
#include "mipcheck/options.h"
#include "mipcheck/paths.h"

namespace {

namespace fs = std::filesystem;
using mipcheck::checksums;

// ---- JSON --------------------------------------------------------------------

// The bytes of a string that nlohmann/json parsed (UTF-8), each code point
// one byte; a code point above U+00FF fails the test.
std::string code_points_as_bytes(const std::string& utf8)
{
	// Only two-byte UTF-8 has to be decoded, as every byte of a name lies at or below U+00FF. The
	// byte 0xE9, for example, comes back from the parser as C3 A9: 0xC3 & 0x1F is 3, shifted left
	// by six gives 0xC0, and the low six bits of 0xA9 add 0x29, which makes 0xE9 again.
	std::string bytes;
	for (std::size_t i = 0; i < utf8.size();) {
		const unsigned char lead = static_cast<unsigned char>(utf8[i]);
		unsigned cp = lead;
		std::size_t length = 1;
		// The bound on i + 1 keeps a lead byte at the very end from reading past the string; it
		// falls into the failure branch below, as do stray continuation bytes and longer
		// sequences.
		if (lead >= 0xC0 && lead < 0xE0 && i + 1 < utf8.size()) {
			cp = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
			length = 2;
		} else if (lead >= 0x80) {
			ADD_FAILURE() << "a code point above U+00FF at byte " << i;
			// ADD_FAILURE does not leave the function, so the return is needed: there is no known
			// length by which to step on.
			return bytes;
		}
		// Two-byte forms reach up to U+07FF, so this check is still needed: C4 80 decodes to
		// 0x100, which the cast below would cut to a zero byte.
		EXPECT_LE(cp, 0xFFu);
		bytes += static_cast<char>(cp);
		i += length;
	}
	return bytes;
}

// Starts from an empty string, so the result is the quoted literal alone, with both quotes, ready
// to be parsed as a JSON document of its own.
std::string json_string(std::string_view bytes)
{
	std::string out;
	mipcheck::append_json_string(out, bytes);
	return out;
}

// Holds whether char is signed or not: a byte from 0x80 up is negative and fails the first
// comparison, or is above 0x7E and fails the second. A newline fails too, so a text that passes is
// also a single line.
bool printable_ascii(const std::string& s)
{
	for (const char c : s)
		if (c < 0x20 || c > 0x7E)
			return false;
	return true;
}

TEST(MipcheckCliJsonString, EachClassOfByte)
{
	struct row {
		std::string bytes;
		std::string expected;
	};
	const row rows[] = {
		{"", R"("")"},
		{"metal5_8 ~!/", R"("metal5_8 ~!/")"},
		{"a\"b", R"("a\"b")"},
		{"a\\b", R"("a\\b")"},
		{std::string(1, '\0'), R"("\u0000")"},
		{"\n\r\t\b\f", R"("\u000a\u000d\u0009\u0008\u000c")"},
		{"\x1f", R"("\u001f")"},
		{"\x7f", R"("\u007f")"},
		{"\x80\xab\xff", R"("\u0080\u00ab\u00ff")"},
		{"\xc3\xa9", R"("\u00c3\u00a9")"}, // UTF-8 in a name stays two bytes
		{std::string("+\0+", 3), R"("+\u0000+")"},
	};
	for (const row& r : rows)
		EXPECT_EQ(json_string(r.bytes), r.expected) << r.expected;

	// Appends, leaving what is there.
	std::string out = "x";
	mipcheck::append_json_string(out, "y");
	EXPECT_EQ(out, "x\"y\"");
}

// Takes each byte alone and then all 256 in one string, so that an escape that goes wrong only
// beside other bytes, or a string cut at its NUL, is noticed as well.
TEST(MipcheckCliJsonString, EveryByteReadsBackAsItsCodePoint)
{
	std::string all;
	for (int b = 0; b < 256; b++) {
		const std::string one(1, static_cast<char>(b));
		const std::string text = json_string(one);
		EXPECT_TRUE(printable_ascii(text)) << "byte " << b;
		EXPECT_EQ(code_points_as_bytes(nlohmann::json::parse(text).get<std::string>()), one)
			<< "byte " << b;
		all += one;
	}
	const std::string text = json_string(all);
	EXPECT_TRUE(printable_ascii(text));
	EXPECT_EQ(code_points_as_bytes(nlohmann::json::parse(text).get<std::string>()), all);
}

// For values that must be strings: get throws on null or a number, which fails the test instead of
// comparing a converted value.
std::string bytes_of(const nlohmann::ordered_json& value)
{
	return code_points_as_bytes(value.get<std::string>());
}

// Needs ordered_json, which keeps the keys in the order of the text; the plain json type sorts
// them, and the order of the fields could not be checked.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object)
{
	std::vector<std::string> keys;
	for (const auto& item : object.items())
		keys.push_back(item.key());
	return keys;
}

TEST(MipcheckCliJsonLine, MapWithEveryField)
{
	mipcheck::json_map map;
	map.file = "maps\\\xe9t\xe9.pak";
	// The length 14 counts the 13 characters of the path and the control byte after them.
	map.entry = std::string("maps/e1m1.bsp\x01", 14);
	map.version = "BSP2";
	// The extremes of 32 bits show a sign lost on the way: the least value must be written as
	// -2147483648.
	map.before = checksums{std::numeric_limits<std::int32_t>::min(), 1234567};
	map.changes = {{std::string("sky4\0junk\x80", 10), "sky4"},
	               {"metal5_8_rusted1", "metal5_8_rusted"}};
	map.notes = {"metal5_8_rusted", "\"q\\"};
	map.present = 42;
	map.verdict = "changes";
	map.after = checksums{-1, std::numeric_limits<std::int32_t>::max()};

	const std::string line = mipcheck::json_map_line(map);
	EXPECT_TRUE(printable_ascii(line)) << line;
	// None of the values above contains a blank, so one found here could only come from the layout
	// between the fields. The line must be compact.
	EXPECT_EQ(line.find(' '), std::string::npos) << line;
	const auto j = nlohmann::ordered_json::parse(line);
	EXPECT_EQ(keys_of(j), (std::vector<std::string>{"type", "file", "entry", "version", "checksum",
	                                                 "checksum2", "error", "changes", "notes",
	                                                 "present", "verdict", "after"}));
	EXPECT_EQ(j["type"], "map");
	EXPECT_EQ(bytes_of(j["file"]), map.file);
	EXPECT_EQ(bytes_of(j["entry"]), *map.entry);
	EXPECT_EQ(j["version"], "BSP2");
	// Read as 64 bits, so that a value written as unsigned, such as 2147483648, differs from the
	// expected one instead of wrapping round to it.
	EXPECT_EQ(j["checksum"].get<std::int64_t>(), std::numeric_limits<std::int32_t>::min());
	EXPECT_EQ(j["checksum2"].get<std::int64_t>(), 1234567);
	EXPECT_TRUE(j["error"].is_null());
	// Must be fatal: the loop indexes a const array, where a position past the end is not checked.
	ASSERT_EQ(j["changes"].size(), 2u);
	for (std::size_t i = 0; i < 2; i++) {
		EXPECT_EQ(keys_of(j["changes"][i]), (std::vector<std::string>{"from", "to"}));
		EXPECT_EQ(bytes_of(j["changes"][i]["from"]), map.changes[i].from);
		EXPECT_EQ(bytes_of(j["changes"][i]["to"]), map.changes[i].to);
	}
	ASSERT_EQ(j["notes"].size(), 2u);
	EXPECT_EQ(bytes_of(j["notes"][0]), map.notes[0]);
	EXPECT_EQ(bytes_of(j["notes"][1]), map.notes[1]);
	EXPECT_EQ(j["present"].get<std::int64_t>(), 42);
	EXPECT_EQ(j["verdict"], "changes");
	EXPECT_EQ(keys_of(j["after"]), (std::vector<std::string>{"checksum", "checksum2"}));
	EXPECT_EQ(j["after"]["checksum"].get<std::int64_t>(), -1);
	EXPECT_EQ(j["after"]["checksum2"].get<std::int64_t>(), std::numeric_limits<std::int32_t>::max());
}

// Leaves entry, version, both pairs of checksums and present unset. Each of these must still
// appear, as null, while changes and notes become empty arrays, so a reader finds the same keys in
// every map line.
TEST(MipcheckCliJsonLine, MapWithoutChecksumsWritesNulls)
{
	mipcheck::json_map map;
	map.file = "x.bsp";
	map.error = "lump 3 reaches beyond the end of the map";
	map.verdict = "refused";
	const std::string line = mipcheck::json_map_line(map);
	EXPECT_EQ(line, R"({"type":"map","file":"x.bsp","entry":null,"version":null,"checksum":null,"checksum2":null,)"
	                R"("error":"lump 3 reaches beyond the end of the map","changes":[],"notes":[],)"
	                R"("present":null,"verdict":"refused","after":null})");
	EXPECT_TRUE(nlohmann::json::accept(line));
}

// A map's version: the four bytes where they are printable ASCII, else the
// signed decimal of the 32 bits.
TEST(MipcheckCliJsonLine, VersionNames)
{
	// The word holds the four bytes in little-endian order: 0x32505342 is 42 53 50 32, which reads
	// "BSP2". All four must be printable for the name to be used: 63 is 3F 00 00 00, and although
	// 3F is a question mark, the zeros make it the decimal "63".
	const struct {
		std::uint32_t first_word;
		const char* name;
	} rows[] = {
		{29, "29"},
		{30, "30"},
		{0x32505342, "BSP2"},
		{0x42535032, "2PSB"},
		{0x50534249, "IBSP"},
		{0x50534251, "QBSP"},
		{63, "63"},
		{0, "0"},
		{0xFFFFFFFF, "-1"},
		{0x80000000, "-2147483648"},
		{0x20202020, "    "},      // blanks are printable
		{0x7E22215C, "\\!\"~"},    // a backslash and a quote, escaped in the line
		{0x7F505342, "2135970626"}, // 0x7F is not printable
		{0x32505380, "844125056"},  // nor is 0x80
		{0x3250531F, "844124959"},  // nor is 0x1F
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		const std::string name = mipcheck::version_name(static_cast<std::int32_t>(r.first_word));
		EXPECT_EQ(name, r.name);
		mipcheck::json_map map;
		map.file = "x.bsp";
		map.version = name;
		// Sends the name through the line writer and the parser too, because a version made of
		// four printable bytes can hold a quote or a backslash that needs its escape.
		const auto j = nlohmann::json::parse(mipcheck::json_map_line(map));
		EXPECT_EQ(j["version"], r.name);
	}
}

TEST(MipcheckCliJsonLine, File)
{
	// Runs once without an error, which must be written as null, and once with a message holding a
	// tab and the byte 0xFF, which must come back unchanged.
	for (const auto& error : {std::optional<std::string>{}, std::optional<std::string>{"no maps\t\xff"}}) {
		const mipcheck::json_file file{"dir/\x7f", 2, error};
		const std::string line = mipcheck::json_file_line(file);
		EXPECT_TRUE(printable_ascii(line)) << line;
		const auto j = nlohmann::ordered_json::parse(line);
		EXPECT_EQ(keys_of(j), (std::vector<std::string>{"type", "file", "status", "error"}));
		EXPECT_EQ(j["type"], "file");
		EXPECT_EQ(bytes_of(j["file"]), file.file);
		EXPECT_EQ(j["status"].get<int>(), 2);
		if (error)
			EXPECT_EQ(bytes_of(j["error"]), *error);
		else
			EXPECT_TRUE(j["error"].is_null());
	}
	EXPECT_EQ(mipcheck::json_file_line({"a", 0, std::nullopt}),
	          R"({"type":"file","file":"a","status":0,"error":null})");
}

// ---- names that collide after cleaning -----------------------------------

// Names now as a table gives them, and after cleaning: a 16-byte name loses
// its last byte, a shorter one stays.
struct named_headers {
	std::vector<std::string> now, after;
	std::vector<mipcheck::header_names> pairs() const
	{
		// Entry i of both vectors belongs to the same header, so they must have equal lengths;
		// headers_of fills them in step.
		std::vector<mipcheck::header_names> p;
		for (std::size_t i = 0; i < now.size(); i++)
			p.push_back({now[i], after[i]});
		return p;
	}
};

named_headers headers_of(const std::vector<std::string>& names)
{
	named_headers h;
	for (const std::string& name : names) {
		h.now.push_back(name);
		// Cuts "metal5_8_rusted1", 16 bytes, to "metal5_8_rusted"; substr leaves a name of 15
		// bytes or fewer whole.
		h.after.push_back(name.substr(0, 15));
	}
	return h;
}

TEST(MipcheckCliCollisions, Table)
{
	using note = mipcheck::collision_note;
	struct row {
		const char* what;
		std::vector<std::string> names;
		std::vector<note> expected;
	};
	// A note is due when at least two different present names share one cleaned name, and its
	// count is of the different names. In the row "names counted, not headers" six headers carry
	// three names, so the count is 3; one long name used twice becomes a single name and gives no
	// note.
	const row rows[] = {
		{"two 16-byte names", {"metal5_8_rusted1", "metal5_8_rusted2"}, {{2, "metal5_8_rusted"}}},
		{"and one named so already",
		 {"metal5_8_rusted1", "sky4", "metal5_8_rusted", "metal5_8_rusted2"},
		 {{3, "metal5_8_rusted"}}},
		{"one 16-byte name twice", {"metal5_8_rusted1", "metal5_8_rusted1"}, {}},
		{"a 16-byte name alone, and its cut form absent", {"metal5_8_rusted1", "metal5_8_rust"}, {}},
		{"nothing long", {"sky4", "+0button", "sky4", "water1"}, {}},
		{"no headers", {}, {}},
		{"names counted, not headers",
		 {"metal5_8_rusted1", "metal5_8_rusted1", "metal5_8_rusted", "metal5_8_rusted",
		  "metal5_8_rusted2", "metal5_8_rusted1"},
		 {{3, "metal5_8_rusted"}}},
		{"bytes from 0x80", {"tex_with_16_byt\x80", "tex_with_16_byt\xff", "\xe9t\xe9_16_bytes_xx"},
		 {{2, "tex_with_16_byt"}}},
		// The notes follow each name's first header in the table, not the
		// order of the names, nor of the first name now in byte order.
		{"order of first headers",
		 {"bbbbbbbbbbbbbbb2", "ccccccccccccccc1", "aaaaaaaaaaaaaaa1", "ccccccccccccccc2",
		  "bbbbbbbbbbbbbbb1", "aaaaaaaaaaaaaaa2"},
		 {{2, "bbbbbbbbbbbbbbb"}, {2, "ccccccccccccccc"}, {2, "aaaaaaaaaaaaaaa"}}},
	};
	for (const row& r : rows) {
		const named_headers h = headers_of(r.names);
		EXPECT_EQ(mipcheck::find_collisions(h.pairs()), r.expected) << r.what;
	}
}

TEST(MipcheckCliCollisions, ManyHeadersInLittleTime)
{
	// 300,000 headers in 150,000 colliding pairs, the second of each pair
	// far from the first: comparing every pair would take hours.
	const std::size_t pairs = 150000;
	// The number has seven digits and is padded to 15 bytes, and the round adds the sixteenth: for
	// i = 0 the names are "1000000________0" and, 150,000 headers later, "1000000________1".
	// Cleaning drops the last byte, so exactly these two collide.
	std::vector<std::string> names;
	for (std::size_t round = 0; round < 2; round++)
		for (std::size_t i = 0; i < pairs; i++) {
			std::string name = std::to_string(1000000 + i);
			name.resize(15, '_');
			names.push_back(name + static_cast<char>('0' + round));
		}
	const named_headers h = headers_of(names);
	const auto start = std::chrono::steady_clock::now();
	const auto notes = mipcheck::find_collisions(h.pairs());
	// The bound is wide so that a slow host passes, yet far below what a comparison of all pairs
	// would need.
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
	ASSERT_EQ(notes.size(), pairs);
	// Samples 16 notes, from 0 to 149,595. The first round put pair i at header i, and notes
	// follow first headers, so note i must carry the cleaned name of header i.
	for (std::size_t i = 0; i < pairs; i += 9973) {
		EXPECT_EQ(notes[i].count, 2u);
		EXPECT_EQ(notes[i].name, h.after[i]);
	}
}

TEST(MipcheckCliCollisions, Line)
{
	// The line ends in a newline and quotes the name. As the second case shows, a quote and a
	// backslash get a backslash before them, bytes outside printable ASCII become \x with two
	// lowercase hex digits, and the tilde, the last printable byte, stays.
	EXPECT_EQ(mipcheck::collision_line({2, "metal5_8_rusted"}),
	          "note: 2 different names become \"metal5_8_rusted\"\n");
	EXPECT_EQ(mipcheck::collision_line({12, "a\"b\\c\x01\x7f\xe9~"}),
	          "note: 12 different names become \"a\\\"b\\\\c\\x01\\x7f\\xe9~\"\n");
}

// ---- the command line -------------------------------------------------------

TEST(MipcheckCliOptions, ParseTable)
{
	using action = mipcheck::command::action;
	struct row {
		std::vector<const char*> words;
		action what;
		bool json;
		std::vector<std::string> paths;
	};
	// Paths are filled only when the action is check; help, version and usage leave them empty
	// even if a path was given. The json flag keeps what was read before the parse ended, so
	// "--json" alone is usage with json true. Between --help and --version the first one wins. The
	// first "--" ends the options and is dropped, a later one is a path, and a lone "-" is a path
	// as well.
	const row rows[] = {
		{{}, action::usage, false, {}},
		{{"a.bsp"}, action::check, false, {"a.bsp"}},
		{{"--json", "a.bsp", "dir"}, action::check, true, {"a.bsp", "dir"}},
		{{"--json", "--json", "a.bsp"}, action::check, true, {"a.bsp"}},
		// After the first path every word is a path.
		{{"a.bsp", "--json", "-x", "--help"}, action::check, false, {"a.bsp", "--json", "-x", "--help"}},
		{{"--json"}, action::usage, true, {}},
		{{"--"}, action::usage, false, {}},
		{{"--", "-x.bsp", "--"}, action::check, false, {"-x.bsp", "--"}},
		{{"--json", "--", "--help"}, action::check, true, {"--help"}},
		{{"-"}, action::check, false, {"-"}},
		{{"--json", "-", "b"}, action::check, true, {"-", "b"}},
		{{""}, action::check, false, {""}},
		{{"-x", "a.bsp"}, action::usage, false, {}},
		{{"--jsonx", "a.bsp"}, action::usage, false, {}},
		{{"-json", "a.bsp"}, action::usage, false, {}},
		{{"--json", "--JSON", "a.bsp"}, action::usage, true, {}},
		// --help and --version win over a wrong word and a missing path.
		{{"--help"}, action::help, false, {}},
		{{"--version"}, action::version, false, {}},
		{{"--bogus", "--help"}, action::help, false, {}},
		{{"--help", "--bogus", "a.bsp"}, action::help, false, {}},
		{{"--version", "--help"}, action::version, false, {}},
		{{"--help", "--version"}, action::help, false, {}},
		{{"--json", "--version", "a.bsp"}, action::version, true, {}},
		{{"--", "--version"}, action::check, false, {"--version"}},
	};
	for (const row& r : rows) {
		// argv[0] is the program's name, even one that looks like an option.
		std::vector<const char*> argv{"--help"};
		argv.insert(argv.end(), r.words.begin(), r.words.end());
		std::string shown;
		// The brackets make an empty word visible in a failure message, where it shows as " []".
		for (const char* w : r.words)
			shown += std::string(" [") + w + "]";
		// The count includes the program's name. Unlike the argv of main, this array has no null
		// pointer after its last word, so the parser must go by the count.
		const mipcheck::command c = mipcheck::parse_command(static_cast<int>(argv.size()), argv.data());
		EXPECT_EQ(c.what, r.what) << shown;
		EXPECT_EQ(c.json, r.json) << shown;
		EXPECT_EQ(c.paths, r.paths) << shown;
	}
}

TEST(MipcheckCliOptions, Texts)
{
	const std::string usage_line = "Usage: MipCheck [--json] <bsp or pak file or folder>...\n";
	EXPECT_EQ(mipcheck::usage_text(), usage_line +
	                                      "\nHow to contact the author:\n"
	                                      "Report problems on the miptools project's issue tracker.\n");
	// The help text is checked by its parts only, so its wording may change; the usage line must
	// stay its first line.
	const std::string help(mipcheck::help_text());
	EXPECT_EQ(help.substr(0, usage_line.size()), usage_line);
	// The newline and two blanks before each option require it to start a line of the list, not
	// merely to be mentioned. The blank after the bare dashes keeps "--json" from matching in
	// their place.
	for (const char* option : {"\n  --json ", "\n  --help ", "\n  --version ", "\n  -- "})
		EXPECT_NE(help.find(option), std::string::npos) << option;
	for (const char* status : {"\nExit status 0: ", "\nExit status 1: ", "\nExit status 2: "})
		EXPECT_NE(help.find(status), std::string::npos) << status;
	EXPECT_EQ(help.back(), '\n');
	// The version macro must expand to a string literal, as it is joined with the literals on both
	// sides.
	EXPECT_EQ(mipcheck::version_text(), "mipcheck (miptools) " MIPTOOLS_PROJECT_VERSION "\n");
}

// ---- the walk of folders -----------------------------------------------------

#if defined(_WIN32)
constexpr char SEP = '\\';
#else
constexpr char SEP = '/';
#endif

// A folder of its own for one test, removed with what it holds.
class scratch {
public:
	scratch()
	{
		const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
		// There is a current test only while one runs, so a scratch object must be created inside
		// a test body and not as a global.
		const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
		root_ = fs::temp_directory_path() / ("mipcheck_cli_" + test + "_" + std::to_string(stamp));
		fs::create_directories(root_);
	}
	~scratch()
	{
		// The calls below take an error code so that they do not throw, since an exception leaving
		// a destructor ends the program. Most tests have no "locked" folder, and the error from
		// that is ignored. Links are removed themselves, not what they point to.
		std::error_code ec;
		// A test's locked folder is opened again, or it could not be removed.
		fs::permissions(root_ / "locked", fs::perms::owner_all, ec);
		fs::remove_all(root_, ec);
	}
	// A copy would remove the same folder a second time, while the other object still uses it.
	scratch(const scratch&) = delete;
	scratch& operator=(const scratch&) = delete;

	// The path of a name below the folder, with the platform's separator.
	std::string at(const std::string& relative = "") const
	{
		// The expected paths are compared as strings, so they must be spelled as the walk spells
		// them: at("sub/m.pak") is the root, one separator and "sub/m.pak", with backslashes on
		// Windows. With no argument the root has no separator at its end.
		std::string p = root_.string();
		if (!relative.empty())
			p += SEP;
		for (const char c : relative)
			p += c == '/' ? SEP : c;
		return p;
	}
	void file(const std::string& relative) const
	{
		// Parent folders are made on demand, so a test can name a deep file directly. The stream
		// is a temporary and is closed at the end of its statement, before the walk looks at the
		// folder.
		fs::create_directories(fs::path(at(relative)).parent_path());
		std::ofstream(at(relative), std::ios::binary) << "x";
	}
	void folder(const std::string& relative) const { fs::create_directories(at(relative)); }

private:
	fs::path root_;
};

// Both flags are false for a path to be checked, whether or not it exists. The first flag marks a
// folder in which no map or package was found, the second a folder that could not be listed.
std::vector<mipcheck::path_item> files(const std::vector<std::string>& paths)
{
	std::vector<mipcheck::path_item> items;
	for (const std::string& p : paths)
		items.push_back({p, false, false});
	return items;
}

std::vector<mipcheck::path_item> expand(const std::vector<std::string>& words)
{
	return mipcheck::expand_paths(words);
}

TEST(MipcheckCliPaths, FolderTree)
{
	scratch s;
	// The extension counts in either case and must end the name: "x.bspx", "bsp" and ".bsp.txt"
	// are passed over, while the folder "dir.bsp" is walked and not taken for a file.
	for (const char* name : {"sub/m.pak", "a.bsp", "c.Pak", "B.BSP", "Zed.bsp", "sub.bsp",
	                         "sub/deep/z.bsp", "notes.txt", "x.bspx", "bsp", "sub/deep/.bsp.txt",
	                         "dir.bsp/q.pak"})
		s.file(name);
	// A folder without maps below the one named gives no item of its own; only a word of the
	// command line does.
	s.folder("emptysub/inner");
	// The order is that of the bytes of the whole path: capitals come before small letters, and
	// "sub.bsp" before "sub/deep/z.bsp", because the dot sorts below either separator.
	std::vector<std::string> expected = {
		s.at("B.BSP"),         s.at("Zed.bsp"),   s.at("a.bsp"),    s.at("c.Pak"),
		s.at("dir.bsp/q.pak"), s.at("sub.bsp"),   s.at("sub/deep/z.bsp"), s.at("sub/m.pak"),
	};
	EXPECT_EQ(expand({s.at()}), files(expected));
	// A word that ends in a separator gets no second one.
	EXPECT_EQ(expand({s.at("sub") + SEP}), files({s.at("sub/deep/z.bsp"), s.at("sub/m.pak")}));
}

TEST(MipcheckCliPaths, ByteOrderAndLinks)
{
#if defined(_WIN32)
	GTEST_SKIP() << "links and names outside ASCII are made on POSIX systems only";
#else
	scratch s;
	s.file("sub/m.pak");
	s.file("a.bsp");
	s.file("\xc3\xa9t\xc3\xa9.bsp"); // sorts last as bytes, first as signed chars
	// A link to a folder met during the walk is not entered, nor listed as a file even when its
	// name ends in .bsp, so a tree that links back into itself cannot make the walk endless.
	fs::create_directory_symlink(s.at("sub"), s.at("linkdir"));
	fs::create_directory_symlink(s.at("sub"), s.at("linkdir.bsp"));
	// Links to files are judged and listed by their own names: "linkfile.BSP" is taken,
	// "linked.txt" is not although it leads to a map, and the dangling link is kept, so that its
	// absence can be reported later.
	fs::create_symlink(s.at("a.bsp"), s.at("sub/linkfile.BSP"));
	fs::create_symlink(s.at("missing.bsp"), s.at("dangling.bsp"));
	fs::create_symlink(s.at("a.bsp"), s.at("linked.txt"));
	// A pipe is left out despite its extension; opening one to read would wait for a writer.
	ASSERT_EQ(mkfifo(s.at("fifo.bsp").c_str(), 0600), 0);

	EXPECT_EQ(expand({s.at()}), files({s.at("a.bsp"), s.at("dangling.bsp"), s.at("sub/linkfile.BSP"),
	                                   s.at("sub/m.pak"), s.at("\xc3\xa9t\xc3\xa9.bsp")}));
	// A link named on the command line is followed.
	EXPECT_EQ(expand({s.at("linkdir")}), files({s.at("linkdir/linkfile.BSP"), s.at("linkdir/m.pak")}));
#endif
}

TEST(MipcheckCliPaths, EmptyFolderFilesAndMissingWordsInOrder)
{
	scratch s;
	s.file("sub/m.pak");
	s.file("sub/notes.txt");
	s.file("none/readme.txt");
	s.folder("none/inner");
	s.folder("empty");
#if !defined(_WIN32)
	// The link leads to a folder with a package, so "none" is reported as empty only if the walk
	// stays out of it.
	fs::create_directory_symlink(s.at("sub"), s.at("none/link"));
#endif
	// Items keep the order of the words, and nothing is merged: "sub/m.pak" comes once from its
	// folder and once from its own word. A file named directly is taken whatever its extension,
	// though the walk of "sub" skips the same "notes.txt". The missing path and the empty word
	// stay as items too.
	const std::vector<mipcheck::path_item> expected = {
		{s.at("sub/notes.txt"), false, false}, {s.at("none"), true, false},
		{s.at("missing.bsp"), false, false},   {s.at("sub/m.pak"), false, false},
		{s.at("empty"), true, false},          {"", false, false},
		{s.at("sub/m.pak"), false, false},
	};
	EXPECT_EQ(expand({s.at("sub/notes.txt"), s.at("none"), s.at("missing.bsp"), s.at("sub"),
	                  s.at("empty"), "", s.at("sub/m.pak")}),
	          expected);
	EXPECT_TRUE(expand({}).empty());
}

TEST(MipcheckCliPaths, FolderThatCannotBeListed)
{
#if defined(_WIN32)
	GTEST_SKIP() << "a folder is made unreadable on POSIX systems only";
#else
	if (geteuid() == 0)
		GTEST_SKIP() << "root lists a folder whatever its permissions; "
		                "UnlistableWord fails the listing another way";
	scratch s;
	s.file("a.bsp");
	s.file("locked/hidden.bsp");
	s.file("z.bsp");
	fs::permissions(s.at("locked"), fs::perms::none);
	// The locked folder takes its sorted place among the files, and the walk goes on to "z.bsp"
	// after it.
	EXPECT_EQ(expand({s.at()}), (std::vector<mipcheck::path_item>{
	                                {s.at("a.bsp"), false, false},
	                                {s.at("locked"), false, true},
	                                {s.at("z.bsp"), false, false},
	                            }));
	EXPECT_EQ(expand({s.at("locked")}),
	          (std::vector<mipcheck::path_item>{{s.at("locked"), false, true}}));
#endif
}

TEST(MipcheckCliPaths, UnlistableWord)
{
#if defined(_WIN32)
	GTEST_SKIP() << "the descriptor limit is a POSIX one";
#else
	// With every descriptor below the limit taken, opening the folder fails
	// however the permissions stand, for root too.
	scratch s;
	s.file("a.bsp");
	// POSIX gives out the lowest free descriptor, so opening and closing one finds its number.
	// With 0, 1 and 2 in use it is 3, and a limit of 3 allows only 0 to 2, all taken.
	const int lowest_free = open("/dev/null", O_RDONLY);
	ASSERT_GE(lowest_free, 0);
	close(lowest_free);
	rlimit saved;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
	// Only the soft limit is lowered. The hard one stays, so the old value can be set again
	// without privileges.
	rlimit tight = saved;
	tight.rlim_cur = static_cast<rlim_t>(lowest_free);
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
	const auto items = expand({s.at()});
	// Restored before anything is compared, as the removal of the scratch folder needs descriptors
	// to list it.
	setrlimit(RLIMIT_NOFILE, &saved);
	EXPECT_EQ(items, (std::vector<mipcheck::path_item>{{s.at(), false, true}}));
#endif
}

// ---- wildcards ---------------------------------------------------------------

TEST(MipcheckCliWildcards, Expansion)
{
#if defined(_WIN32)
	scratch s;
	for (const char* name : {"b.bsp", "a.BSP", "c.pak", "maps1/e1m1.bsp", "x.txt"})
		s.file(name);
	const std::vector<std::string> words = {
		s.at("*.bsp"), s.at() + "/?.pak", s.at("*.none"), "plain.bsp", s.at("m*"), s.at("*"),
	};
	// Each pattern's matches are sorted and stand in the place of its word, with the folder part
	// as typed, so "/c.pak" keeps its forward slash. Case does not matter, folders match too, and
	// "*" leaves out the entries "." and "..". A pattern without a match stays as it is, as does a
	// plain word, even one that names no file.
	const std::vector<std::string> expected = {
		s.at("a.BSP"),  s.at("b.bsp"), s.at() + "/c.pak", s.at("*.none"), "plain.bsp",
		s.at("maps1"),  s.at("a.BSP"), s.at("b.bsp"),     s.at("c.pak"),  s.at("maps1"),
		s.at("x.txt"),
	};
	EXPECT_EQ(mipcheck::expand_wildcards(words), expected);
#else
	// The shell has expanded them: a word that still holds one is a name.
	const std::vector<std::string> words = {"*.bsp", "maps/?.pak", "a.bsp"};
	EXPECT_EQ(mipcheck::expand_wildcards(words), words);
#endif
}

} // namespace
