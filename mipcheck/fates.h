// What mipwash does to each map of a file, decided once for all of them
// before the first map is announced: a lone map is a package of one.
//
// What a map's last line says depends on what mipwash does to the whole
// file: a header written back over bytes that another map's line depends
// on, even a map listed before it, changes what that line must say. So the
// cleaning plan of every map is made as mipwash makes it, without writing:
// each map read through the writes of the maps before it, and each write
// kept. A map whose bytes any other map's write reaches is unknown, and so is
// every map after it; a write that reaches the package header or directory
// makes every map unknown.
#ifndef MIPTOOLS_MIPCHECK_FATES_H
#define MIPTOOLS_MIPCHECK_FATES_H

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "common/mapread.h"
#include "common/package.h"
#include "common/stream.h"

namespace mipcheck {

// The versions that the checker reads: every one that a QuakeWorld server
// loads, whatever mipwash and mipview read.
inline constexpr map_versions checked_versions = served_versions;

// What mipwash does to one map.
struct map_fate {
	bool unknown = false;    // the values after cleaning cannot be told
	bool wash_error = false; // mipwash reports an error for this map
	bool stopped = false;    // mipwash writes nothing more: an earlier map failed
	// The map as it is, when no earlier map's write fell on what was read
	// of it; the checker reads any other map afresh for its first line.
	bool read_kept = false;
	map_textures read;
	error extent; // check_extent of the map kept, when it was read whole
};

// True when each present header's write lands on that header's own 40
// bytes alone: inside the texture lump as declared, after its count and
// offset table, off the map header, and off every other present header
// that does not lie at the same position.
bool writes_fit(const map_textures& m, std::int32_t bspofs);

// Runs the cleaning plan of every map in the walk's order over the file as
// mipwash leaves it map by map, without writing: entry j is the fate of
// maps[j]. package is the package that lists them, or null for a lone map.
std::vector<map_fate> decide_fates(stream& data, std::span<const map_place> maps,
                                   const package_maps* package);

} // namespace mipcheck

#endif
