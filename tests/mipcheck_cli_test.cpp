// The checker's pieces for several paths and JSON Lines, as units: the JSON
// strings and lines, read back by an independent parser (nlohmann/json)
// down to each byte.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mipcheck/json.h"

namespace {

using mipcheck::checksums;

// ---- JSON --------------------------------------------------------------------

// The bytes of a string that nlohmann/json parsed (UTF-8), each code point
// one byte; a code point above U+00FF fails the test.
std::string code_points_as_bytes(const std::string& utf8)
{
	std::string bytes;
	for (std::size_t i = 0; i < utf8.size();) {
		const unsigned char lead = static_cast<unsigned char>(utf8[i]);
		unsigned cp = lead;
		std::size_t length = 1;
		if (lead >= 0xC0 && lead < 0xE0 && i + 1 < utf8.size()) {
			cp = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
			length = 2;
		} else if (lead >= 0x80) {
			ADD_FAILURE() << "a code point above U+00FF at byte " << i;
			return bytes;
		}
		EXPECT_LE(cp, 0xFFu);
		bytes += static_cast<char>(cp);
		i += length;
	}
	return bytes;
}

std::string json_string(std::string_view bytes)
{
	std::string out;
	mipcheck::append_json_string(out, bytes);
	return out;
}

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

std::string bytes_of(const nlohmann::ordered_json& value)
{
	return code_points_as_bytes(value.get<std::string>());
}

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
	map.entry = std::string("maps/e1m1.bsp\x01", 14);
	map.before = checksums{std::numeric_limits<std::int32_t>::min(), 1234567};
	map.changes = {{std::string("sky4\0junk\x80", 10), "sky4"},
	               {"metal5_8_rusted1", "metal5_8_rusted"}};
	map.notes = {"metal5_8_rusted", "\"q\\"};
	map.present = 42;
	map.verdict = "changes";
	map.after = checksums{-1, std::numeric_limits<std::int32_t>::max()};

	const std::string line = mipcheck::json_map_line(map);
	EXPECT_TRUE(printable_ascii(line)) << line;
	EXPECT_EQ(line.find(' '), std::string::npos) << line;
	const auto j = nlohmann::ordered_json::parse(line);
	EXPECT_EQ(keys_of(j), (std::vector<std::string>{"type", "file", "entry", "checksum", "checksum2",
	                                                 "error", "changes", "notes", "present",
	                                                 "verdict", "after"}));
	EXPECT_EQ(j["type"], "map");
	EXPECT_EQ(bytes_of(j["file"]), map.file);
	EXPECT_EQ(bytes_of(j["entry"]), *map.entry);
	EXPECT_EQ(j["checksum"].get<std::int64_t>(), std::numeric_limits<std::int32_t>::min());
	EXPECT_EQ(j["checksum2"].get<std::int64_t>(), 1234567);
	EXPECT_TRUE(j["error"].is_null());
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

TEST(MipcheckCliJsonLine, MapWithoutChecksumsWritesNulls)
{
	mipcheck::json_map map;
	map.file = "x.bsp";
	map.error = "lump 3 reaches beyond the end of the map";
	map.verdict = "refused";
	const std::string line = mipcheck::json_map_line(map);
	EXPECT_EQ(line, R"({"type":"map","file":"x.bsp","entry":null,"checksum":null,"checksum2":null,)"
	                R"("error":"lump 3 reaches beyond the end of the map","changes":[],"notes":[],)"
	                R"("present":null,"verdict":"refused","after":null})");
	EXPECT_TRUE(nlohmann::json::accept(line));
}

TEST(MipcheckCliJsonLine, File)
{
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

} // namespace
