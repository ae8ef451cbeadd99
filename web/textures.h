// What the page's grid, its open view and its filter need of a texture
// beyond the table's row: the search key, the 16 raw bytes of the name
// field with what each one is, and where mip levels 1 to 3 lie.
#pragma once

#include <cstdint>
#include <string>

#include "common/records.h"

namespace web {

// Where a texture header lies in its map, and whether its mip level 0 can be
// drawn (the entry's picture).
struct texture_place {
	std::int64_t at = 0;         // the header's file position
	std::int64_t lump_start = 0; // the texture lump, as declared
	std::int64_t lump_end = 0;
	std::int64_t file_size = -1; // -1: not known
	bool pictured = false;
};

// Appends to an entry's JSON object:
//   ,"key":K      the name as the game reads it (up to its first zero byte),
//                 the 26 ASCII capitals as small letters, bytes as code points
//   ,"field":H    the 16 bytes of the name field, hex
//   ,"kinds":S    16 letters, one a byte: n the name, z a zero byte, s a
//                 stale byte (not zero, after the first zero byte), d the
//                 16th byte of a field without a zero byte, which cleaning
//                 drops
//   ,"png":N      the file name of its picture as PNG: the game's name with
//                 control bytes, bytes from 0x80 and the characters that
//                 Windows forbids in file names made '_', then ".png"
//   ,"mips":[P,P,P] the file positions of mip levels 1 to 3, null where one
//                 cannot be drawn (or level 0 cannot)
// Returns N, for the entry's member name in its map's zip of PNGs.
std::string append_texture_details(std::string& out, const miptex_t& tex, const texture_place& place);

// The text of each byte value as the page shows a byte of a name field
// (`\0`, `a`, `\x01`), as mipcheck escapes names: a JSON array of 256.
std::string byte_texts();

} // namespace web
