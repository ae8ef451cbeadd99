// How a run classifies the file it is given: by the name's extension (case
// folded for ASCII letters only, the whole extension compared, a dot inside
// a folder name no extension), then, for a package, by its signature; and
// what a name that cannot be opened gives. Each row runs both tools
// in-process over a file in memory; the names and the signatures are the
// rows of classification_rows.h.
#include <gtest/gtest.h>

#include "builder.h"
#include "classification_rows.h"
#include "inprocess.h"
#include "listing.h"
#include "samples.h"

namespace {

using fixture::bytes;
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

	// A file of each name: a package for the names of packages, a map for
	// the others. A name of neither kind has nothing read, nothing written,
	// status 0.
	const outcome none{msg::format_none};
	for (const classification_rows::file_name& c : classification_rows::file_names) {
		const bool package = c.kind == FILEFORMAT_PAK;
		const bool map = c.kind == FILEFORMAT_BSP;
		v.push_back({.name = c.name, .path = c.path, .data = package ? p.data : m.data,
		             .wash = package ? pak_wash : map ? map_wash : none,
		             .view = package ? pak_view : map ? map_view : none});
	}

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

	// A package that begins with each signature: the file is the signature
	// when it is shorter than four bytes, else the package with its first
	// four bytes replaced. The cleaner reports a signature it could not read
	// before the mismatch; the lister only the mismatch.
	for (const classification_rows::signature& c : classification_rows::signatures) {
		if (c.kind != FILEFORMAT_PAK)
			continue;
		bytes b = p.data;
		if (c.content.size() < 4)
			b = fixture::text(c.content);
		else
			std::copy(c.content.begin(), c.content.begin() + 4, b.begin());
		row r{.name = c.name, .path = "pak0.pak", .data = b, .wash = pak_wash, .view = pak_view};
		if (c.result != FILEFORMAT_PAK) {
			r.wash = outcome{(c.short_read ? msg::signature_read : "") + msg::wash_mismatch, 2};
			r.view = outcome{msg::view_mismatch};
		}
		v.push_back(r);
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
