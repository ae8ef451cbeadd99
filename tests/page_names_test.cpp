// The page's names and words made by its module (web/names.cpp), natively:
// the members of a zip where a name comes again, the file name of a
// texture's picture, the filter's words against the search key's folding,
// and the list of paths as the page hands it over (JSON.stringify's text).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "web/names.h"

namespace {

using names = std::vector<std::string>;

names members_of(const names& given)
{
	web::member_names taken;
	names out;
	for (const std::string& name : given)
		out.push_back(taken.take(name));
	return out;
}

} // namespace

TEST(PageNames, AZipMemberAgainGetsItsNumberBeforeItsExtension)
{
	const struct {
		names given;
		names members;
	} rows[] = {
		{{"a.bsp", "b.bsp"}, {"a.bsp", "b.bsp"}},
		{{"a.bsp", "a.bsp", "a.bsp"}, {"a.bsp", "a (2).bsp", "a (3).bsp"}},
		{{"maps/e1/e1m1.bsp", "maps/e1/e1m1.bsp", "e1m1.bsp"},
		 {"maps/e1/e1m1.bsp", "maps/e1/e1m1 (2).bsp", "e1m1.bsp"}},
		// The last dot of the last component alone: a dot in a folder's name,
		// or one that begins the name, is no extension.
		{{"v1.2/map", "v1.2/map"}, {"v1.2/map", "v1.2/map (2)"}},
		{{".pak", ".pak", "q/.bsp", "q/.bsp"}, {".pak", ".pak (2)", "q/.bsp", "q/.bsp (2)"}},
		{{"a.b.pak", "a.b.pak"}, {"a.b.pak", "a.b (2).pak"}},
		{{"README", "README"}, {"README", "README (2)"}},
		// A name that was given as it is takes its number's place, and a
		// number already taken is passed over.
		{{"a.bsp", "a (2).bsp", "a.bsp"}, {"a.bsp", "a (2).bsp", "a (3).bsp"}},
		{{"a.bsp", "a.bsp", "a (2).bsp"}, {"a.bsp", "a (2).bsp", "a (2) (2).bsp"}},
		// Case differs: another name.
		{{"Wall.png", "wall.png"}, {"Wall.png", "wall.png"}},
		{{"\xc3\xa9t\xc3\xa9.bsp", "\xc3\xa9t\xc3\xa9.bsp"}, {"\xc3\xa9t\xc3\xa9.bsp", "\xc3\xa9t\xc3\xa9 (2).bsp"}},
		{{"", ""}, {"", " (2)"}},
	};
	for (const auto& row : rows)
		EXPECT_EQ(members_of(row.given), row.members) << row.given.front();
	// Ten times the same name: the numbers count on past one digit.
	const names ten = members_of(names(10, "x.png"));
	EXPECT_EQ(ten[9], "x (10).png");
}

TEST(PageNames, APictureFileNameHoldsNothingThatWindowsForbids)
{
	const struct {
		std::string game;
		std::string png;
	} rows[] = {
		{"wall", "wall.png"},
		{"*water", "_water.png"},
		{"+0button", "+0button.png"},
		{"a<b>:\"/\\|?*z", "a_b________z.png"},
		{std::string("\x01\x1f\x7f\x80\xff", 5) + "e", "_____e.png"},
		{"", "_.png"},
		{"sky 1", "sky 1.png"},
	};
	for (const auto& row : rows)
		EXPECT_EQ(web::png_file_name(row.game), row.png) << row.game;
}

TEST(PageNames, FilterWordsFoldAsTheSearchKey)
{
	const struct {
		std::string typed;
		names words;
	} rows[] = {
		{"", {}},
		{"   \t\n", {}},
		{"wall", {"wall"}},
		{"WALL 2", {"wall", "2"}},
		{" \tSky\r\nWATER\v\fx ", {"sky", "water", "x"}},
		{"ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{", {"abcdefghijklmnopqrstuvwxyz@[`{"}},
		// Beyond ASCII nothing folds or splits: É (U+00C9) stays, and a
		// no-break space (U+00A0) is part of its word, as a key may hold it.
		{"\xc3\x89" "CRAN", {"\xc3\x89" "cran"}},
		{"a\xc2\xa0" "B", {"a\xc2\xa0" "b"}},
	};
	for (const auto& row : rows)
		EXPECT_EQ(web::filter_words(row.typed), row.words) << row.typed;
	std::string key = "Wall_2*";
	web::fold_ascii_capitals(key);
	EXPECT_EQ(key, "wall_2*");
}

TEST(PageNames, PathsAsJsonStringifyWritesThem)
{
	const struct {
		std::string json;
		std::optional<names> strings;
	} rows[] = {
		{"[]", names{}},
		{" [ \"a.bsp\" , \"b/c.pak\" ] ", names{"a.bsp", "b/c.pak"}},
		{R"(["q\"uote\\back\/slash"])", names{"q\"uote\\back/slash"}},
		{R"(["\b\f\n\r\t\u0001"])", names{"\b\f\n\r\t\x01"}},
		{"[\"\xc3\xa9\", \"\\u00e9\\u20AC\"]", names{"\xc3\xa9", "\xc3\xa9\xe2\x82\xac"}},
		{R"(["\ud83d\ude00"])", names{"\xf0\x9f\x98\x80"}},
		// Lone surrogates, as JSON.stringify writes them, become U+FFFD.
		{R"(["\ud83dx", "\ude00", "\ud83d\u0041"])", names{"\xef\xbf\xbdx", "\xef\xbf\xbd", "\xef\xbf\xbd" "A"}},
		{"", std::nullopt},
		{"[", std::nullopt},
		{"[\"a\"", std::nullopt},
		{"[\"a\",]", std::nullopt},
		{"[\"a\"] x", std::nullopt},
		{"[1]", std::nullopt},
		{"{\"a\":1}", std::nullopt},
		{R"(["\x"])", std::nullopt},
		{R"(["\u12"])", std::nullopt},
		{"[\"a\nb\"]", std::nullopt},
	};
	for (const auto& row : rows)
		EXPECT_EQ(web::json_strings(row.json), row.strings) << row.json;
}
