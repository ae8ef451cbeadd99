// The read phase that the map handlers share: the map header, the texture
// lump's count and offset table, and every present texture header, read into
// memory before the handler prints or writes anything; and where a present
// texture's pixels lie, and a version-30 texture's own palette.
#ifndef MIPTOOLS_COMMON_MAPREAD_H
#define MIPTOOLS_COMMON_MAPREAD_H

#include <cstddef>
#include <cstdint>

#include "common/buffer.h"
#include "common/error.h"
#include "common/records.h"
#include "common/stream.h"

// A set of the map versions whose header and texture lump are version 29's;
// a read takes the versions of the set that its caller gives.
struct map_versions {
	bool v29 = false;
	bool v30 = false;     // Half-Life's maps
	bool bsp2 = false;    // "BSP2"
	bool bsp2rmq = false; // "2PSB"

	constexpr bool has(std::int32_t version) const
	{
		switch (version) {
		case BSPVERSION:
			return v29;
		case HL_BSPVERSION:
			return v30;
		case BSP2_VERSION:
			return bsp2;
		case BSP2RMQ_VERSION:
			return bsp2rmq;
		default:
			return false;
		}
	}
};

// Version 29 alone: what mipview and mipwash read.
inline constexpr map_versions only_version_29{.v29 = true};
// Every version that a QuakeWorld server loads.
inline constexpr map_versions served_versions{
	.v29 = true, .v30 = true, .bsp2 = true, .bsp2rmq = true};

// One map as read: the texture lump's entries in the order of its offset
// table, each missing (offset -1) or present with its header. On a failure
// the tables hold what was read so far and must not be used.
struct map_textures {
	error failed;               // the step at which reading stopped, if it did
	dheader_t bspheader{};      // the map header, unless the read failed at it
	std::int32_t nummiptex = 0; // entries that the lump declares
	std::int32_t present = 0;   // entries whose offset is not -1
	std::int64_t lumpstart = 0; // the lump's first byte in the file
	// The lump head as stored: the count once more, then one little-endian
	// offset per entry, from the lump start.
	table<std::int32_t> lumphead;
	// Slot i: the header of entry i, where that entry is present. Declared
	// last so that it is released first.
	table<miptex_t> headers;

	std::int32_t dataofs(std::int32_t i) const
	{
		return miptex_dataofs(reinterpret_cast<const unsigned char*>(lumphead.get()),
		                      static_cast<std::size_t>(i));
	}
	bool missing(std::int32_t i) const { return dataofs(i) == MIPTEX_MISSING; }
	const miptex_t& header(std::int32_t i) const { return headers[static_cast<std::size_t>(i)]; }
	// Where the header of entry i lies in the file.
	std::int64_t position(std::int32_t i) const { return lumpstart + dataofs(i); }

	// Calls f with the index of each present entry, in entry order, up to
	// the last one read: on a map read whole, every present one.
	template <class F>
	void for_each_present(F f) const
	{
		for (std::int32_t i = 0, left = present; left > 0; i++)
			if (!missing(i)) {
				f(i);
				left--;
			}
	}
};

// Reads the map whose first byte lies at bspofs, each record with one
// whole-record read at its position, and stops at the first failure: a
// version outside versions fails as bsp_version. The
// offset table takes nummiptex * 4 + 4 bytes and the header table
// nummiptex * 40; either fails above 2^32 - 1 bytes. A count of 0 reads no
// header and allocates no header table.
map_textures read_map(stream& data, std::int32_t bspofs, map_versions versions);

// Why a present texture's picture (mip level 0) cannot be drawn.
enum class picture_fault : unsigned char {
	none,
	not_stored,   // its first mip offset is 0: the engine finds it elsewhere
	external,     // the same in a version-30 map: in an external texture file
	bad_size,     // width or height is not between 1 and 4096
	outside_lump, // its pixels lie outside the texture lump
	beyond_file,  // its pixels lie beyond the end of the file
};

// Where the width * height pixel bytes of a present texture's mip level 0
// lie in the file, or why they cannot be had.
struct picture_place {
	std::int64_t pos = 0;
	picture_fault fault = picture_fault::none;
};

// The picture of entry i of m, a map read whole; filesize -1 when the
// file's length cannot be told.
picture_place picture_of(const map_textures& m, std::int32_t i, std::int64_t filesize);

// A version-30 texture stored in the map carries its own palette right
// after mip level 3: a 16-bit little-endian count, then that many colours of
// three bytes (red, green, blue).
constexpr std::size_t OWN_PALETTE_COUNT_SIZE = 2;
constexpr std::uint16_t OWN_PALETTE_COLOURS = 256;
constexpr std::int64_t OWN_PALETTE_SIZE = 3 * std::int64_t{OWN_PALETTE_COLOURS};

// Why a texture's own palette cannot be had.
enum class palette_fault : unsigned char {
	none,
	outside_lump, // its count or colours lie outside the texture lump
	beyond_file,  // its count or colours lie beyond the end of the file
	unreadable,   // its count cannot be read
	bad_count,    // its count is not 256
};

// Where the 768 bytes of a texture's own palette lie in the file, or why
// they cannot be had.
struct palette_place {
	std::int64_t pos = 0;
	palette_fault fault = palette_fault::none;
};

// The own palette of entry i of m, a version-30 map read whole, whose
// picture_of has no fault; its count is read from data. filesize -1 when the
// file's length cannot be told.
palette_place palette_of(stream& data, const map_textures& m, std::int32_t i, std::int64_t filesize);

#endif
