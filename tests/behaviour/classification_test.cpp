// How a run classifies the file it is given: by the name's extension (case
// folded for ASCII letters only, the whole extension compared, a dot inside
// a folder name no extension), then, for a package, by its signature; and
// what a name that cannot be opened gives. Each row runs both tools
// in-process over a file in memory.
#include <gtest/gtest.h>

#include "builder.h"
#include "inprocess.h"
#include "listing.h"
#include "samples.h"

namespace {

using fixture::bytes;
using fixture::raw;
using inprocess::outcome;
using inprocess::row;
namespace msg = listing::msg;
namespace step = listing::step;
using named = std::pair<const char*, const char*>; // a row's name and the path it is given

class Classification : public ::testing::TestWithParam<row> {};

TEST_P(Classification, Row)
{
	inprocess::expect_row(GetParam());
}

std::vector<row> rows()
{
	std::vector<row> v;
	const fixture::map m = samples::dirty_map();
	const std::string map_listing = samples::listing_of(samples::dirty_textures());
	const outcome map_wash{listing::wash_count(samples::dirty_present), 0, samples::present(m)};
	const outcome map_view{map_listing};

	const fixture::package p = fixture::make_pak({{"MAPS/E1M1.BSP", m.data}});
	const std::string entry = listing::found("MAPS/E1M1.BSP");
	const outcome pak_wash{entry + listing::wash_count(samples::dirty_present) + "\n", 0,
	                       samples::present(m, p.filepos[0])};
	const outcome pak_view{entry + map_listing + "\n"};

	// Extensions of maps and packages, whatever the case of their letters.
	for (const auto& [name, path] : std::initializer_list<named>{{"UpperCaseMap", "START.BSP"},
	                                 {"MixedCaseMap", "e1m1.Bsp"},
	                                 {"NameIsTheMapExtension", ".bsp"},
	                                 {"MapInAFolder", "maps/e1m1.bsp"},
	                                 {"MapInABackslashFolder", "maps\\e1m1.bsp"},
	                                 {"DotsBeforeTheExtension", "x.pak.bsp"}})
		v.push_back({.name = name, .path = path, .data = m.data, .wash = map_wash, .view = map_view});
	for (const auto& [name, path] : std::initializer_list<named>{{"UpperCasePackage", "PAK0.PAK"},
	                                 {"MixedCasePackage", "pak0.Pak"},
	                                 {"NameIsThePackageExtension", ".pak"}})
		v.push_back({.name = name, .path = path, .data = p.data, .wash = pak_wash, .view = pak_view});

	// The name is printed as given, never used as a format.
	v.push_back({.name = "PercentSignsInTheName", .path = "a%s%n%d.bsp", .data = m.data,
	             .wash = map_wash, .view = map_view});

	// Names of neither kind: nothing is read, nothing written, status 0.
	const outcome none{msg::format_none};
	for (const auto& [name, path] : std::initializer_list<named>{{"OtherExtension", "readme.txt"},
	                                 {"NoExtension", "noextension"},
	                                 {"MapExtensionThenAnother", "e1m1.bsp.bak"},
	                                 {"MapExtensionThenABlank", "e1m1.bsp "},
	                                 {"LongerExtension", "e1m1.bsp2"},
	                                 {"ShorterExtension", "pak0.pa"},
	                                 {"DotAtTheEnd", "e1m1."},
	                                 {"DotInAFolderName", "maps.old/readme"},
	                                 {"DotInABackslashFolderName", "old.maps\\pak0"},
	                                 {"NonAsciiLetterNotFolded", "e1m1.bs\xD0\xA0"}})
		v.push_back({.name = name, .path = path, .data = m.data, .wash = none, .view = none});

	// A name that cannot be opened gives its warning, whatever its class.
	for (const auto& [name, path] : std::initializer_list<named>{{"MissingMap", "absent.bsp"},
	                                 {"MissingPackage", "absent.pak"},
	                                 {"MissingNameOfNeitherKind", "absent.txt"},
	                                 {"MissingNameWithoutExtension", "absent"},
	                                 {"EmptyName", ""}})
		v.push_back({.name = name, .path = path, .wash = {{msg::not_found}},
		             .view = {{msg::not_found}}});
	for (const auto& [name, path] : std::initializer_list<named>{{"RefusedMap", "locked.bsp"},
	                                 {"RefusedPackage", "locked.pak"},
	                                 {"RefusedNameOfNeitherKind", "locked.txt"}})
		v.push_back({.name = name, .path = path, .denied = true, .wash = {{msg::denied}},
		             .view = {{msg::denied}}});

	// A package's signature: the four bytes "PACK". The cleaner reports a
	// signature it could not read before the mismatch; the lister only the
	// mismatch.
	for (const std::size_t n : {0u, 1u, 3u})
		v.push_back({.name = "PackageOf" + std::to_string(n) + "Bytes", .path = "pak0.pak",
		             .data = fixture::prefix(p.data, n),
		             .wash = {{msg::signature_read + msg::wash_mismatch, 2}},
		             .view = {{msg::view_mismatch}}});
	for (const auto& [name, id] : std::initializer_list<std::pair<const char*, std::string>>{
	         {"SignatureReversed", raw("KCAP")},
	         {"SignatureInLowerCase", raw("pack")},
	         {"SignatureWithALastLetterWrong", raw("PACX")},
	         {"SignatureAfterAZeroByte", raw("\0PAC")},
	         {"SignatureEndingInAZeroByte", raw("PAK\0")}}) {
		bytes b = p.data;
		std::copy(id.begin(), id.end(), b.begin());
		v.push_back({.name = name, .path = "pak0.pak", .data = b,
		             .wash = {{msg::wash_mismatch, 2}}, .view = {{msg::view_mismatch}}});
	}
	v.push_back({.name = "MapNamedAsAPackage", .path = "e1m1.pak", .data = m.data,
	             .wash = {{msg::wash_mismatch, 2}}, .view = {{msg::view_mismatch}}});
	// A map's name is never tested for the signature: the map handler
	// rejects a package by its version, or by its header when it is shorter.
	v.push_back({.name = "PackageNamedAsAMap", .path = "pak0.bsp", .data = p.data,
	             .wash = {{listing::wash_error(step::version), 2}},
	             .view = {{listing::view_error(step::version)}}});
	v.push_back({.name = "ShortPackageNamedAsAMap", .path = "pak0.bsp",
	             .data = fixture::make_pak({}).data,
	             .wash = {{listing::wash_error(step::header), 2}},
	             .view = {{listing::view_error(step::header)}}});
	return v;
}

INSTANTIATE_TEST_SUITE_P(Names, Classification, ::testing::ValuesIn(rows()),
                         inprocess::row_name<::testing::TestParamInfo<row>>);

} // namespace
