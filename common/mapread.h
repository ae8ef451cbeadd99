// The read phase that the map handlers share: the map header, the texture
// lump's count and offset table, and every present texture header, read into
// memory before the handler prints or writes anything.
#ifndef MIPTOOLS_COMMON_MAPREAD_H
#define MIPTOOLS_COMMON_MAPREAD_H

#include <cstddef>
#include <cstdint>

#include "common/buffer.h"
#include "common/records.h"
#include "common/stream.h"

// The step at which reading a map failed.
enum class read_step {
	none,
	header,        // map header not read at the map's first byte
	version,       // version is not 29
	count,         // texture count not read at the lump start
	offsets_alloc, // offset table can't be had
	offsets_read,  // offset table not read
	headers_alloc, // header table can't be had
	headers_read,  // a texture header not read
};

// The message of a failed step, ending in a line end; each tool prints it
// after a prefix of its own.
const char* read_step_text(read_step step);

// One map as read: the texture lump's entry count and its present headers,
// in entry order, each with the offset it was read from. On a failure the
// tables hold what was read so far and must not be used.
struct map_textures {
	read_step failed = read_step::none;
	dheader_t bspheader{};      // the map header, unless the read failed at it
	std::int32_t nummiptex = 0; // entries that the lump declares
	std::int32_t present = 0;   // entries whose offset is not -1
	std::int64_t lumpstart = 0; // the lump's first byte in the file
	// Entry k: the offset of present header k from the lump start. The
	// table is the offset table as read, with the present offsets moved to
	// its front.
	table<std::int32_t> offsets;
	// Entry k: the index in the offset table of present header k, where
	// some entries are missing and the table could be had (else null: then
	// entry k is k, or where the missing ones lie is not kept).
	table<std::int32_t> entry_index;
	// Entry k: present header k. Declared last so that it is released first.
	table<miptex_t> headers;

	// Where present header k lies in the file.
	std::int64_t position(std::int32_t k) const
	{
		return lumpstart + offsets[static_cast<std::size_t>(k)];
	}
};

// Reads the map whose first byte lies at bspofs, each record with one
// whole-record read at its position, and stops at the first failure. The
// offset table takes nummiptex * 4 + 4 bytes and the header table
// nummiptex * 40; either fails above 2^32 - 1 bytes. A count of 0 reads no
// header and allocates no header table.
map_textures read_map(stream& data, std::int32_t bspofs);

#endif
