// QuakeWorld's map checksums: whether a map's lumps lie where they can be
// hashed, and their block checksums, before cleaning and after.
#ifndef MIPTOOLS_MIPCHECK_CHECKSUM_H
#define MIPTOOLS_MIPCHECK_CHECKSUM_H

#include <cstdint>
#include <vector>

#include "common/error.h"
#include "common/package.h"
#include "common/records.h"
#include "common/stream.h"

namespace mipcheck {

// A map's two checksums as a QuakeWorld server quotes them: over lumps 1 to
// 14, and over the same without visibility, nodes and leafs.
struct checksums {
	std::int32_t checksum = 0;
	std::int32_t checksum2 = 0;
	bool operator==(const checksums&) const = default;
};

// A lump's block checksum: its MD4 digest read as four little-endian 32-bit
// words, XORed together.
std::uint32_t block_checksum(const unsigned char (&digest)[16]);

// Checks that the map at place is long enough for its header and lies in
// the file's filesize bytes (-1: the length cannot be told), and that lumps
// 1 to 14 of header lie within the map: the whole file for a lone map, the
// entry's bytes in a package. A lump of length 0 is empty wherever it points.
// The fault is one of size_unknown, short_map, entry_beyond, lump_negative,
// lump_before_map and lump_beyond, the last three with the lump's number.
error check_extent(const dheader_t& header, const map_place& place, std::int64_t filesize);

// A padded name that cleaning writes over the 16 name bytes at pos.
struct name_patch {
	std::int64_t pos = 0;
	char name[MIPTEX_NAME_SIZE] = {};
};

// Hashes lumps 1 to 14 of the map at bspofs straight from the stream, in
// bounded pieces, into before; and into after, when it is given, the same
// lumps with patches (sorted by position) laid over every byte that they
// fall on. On a failed read returns lump_unread with that lump's number.
error hash_lumps(stream& data, std::int64_t bspofs, const dheader_t& header,
                 const std::vector<name_patch>& patches, checksums& before, checksums* after);

} // namespace mipcheck

#endif
