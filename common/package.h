// A package's directory as the dispatch reads it: the package header, the
// whole directory in one read, and the list of its maps (the entries whose
// names end in .bsp, in directory order) that every later step uses, the
// walk and a tool's look at the whole package alike.
#ifndef MIPTOOLS_COMMON_PACKAGE_H
#define MIPTOOLS_COMMON_PACKAGE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/buffer.h"
#include "common/error.h"
#include "common/records.h"
#include "common/stream.h"

// Where a map lies: at bspofs, and for a package entry also its directory
// entry's length and name; a lone map is the whole file.
struct map_place {
	std::int32_t bspofs = 0;
	bool in_package = false;
	std::int32_t filelen = 0;     // the entry's length, for a package entry
	const char* name = nullptr;   // the entry's name where it lies in the directory
	std::size_t name_length = 0;  // up to its first zero byte, within the field
	std::int32_t index = 0;       // its place in the package's list of maps
};

// A package's directory and its maps. Entries name their maps where they
// lie in `directory`, so both live as long as this.
struct package_maps {
	std::int32_t dirofs = 0;
	std::uint32_t dirlen = 0;
	table<unsigned char> directory; // dirlen bytes
	table<map_place> entries;       // `count` maps, in directory order
	std::int32_t count = 0;

	std::span<const map_place> maps() const
	{
		return {entries.get(), static_cast<std::size_t>(count)};
	}
};

// How the tools differ in reading a package.
struct package_rules {
	// The cleaner reports a signature that could not be read before the
	// mismatch, which it words its own way; the lister only reports the
	// mismatch.
	bool cleaner_reports;
	// The cleaner counts a request for 0 bytes as a failed allocation.
	bool empty_allocation_fails;
};

// Tests the package signature, then reads the package header and the whole
// directory, each with one read, and lists the maps. Prints nothing.
error read_package(stream& data, const package_rules& rules, package_maps& package);

#endif
