// The cleaning plan: what the cleaner writes to one map, made from the map as
// read and the run's error latch, with no I/O of its own. The cleaner carries
// it out; the checker lays the same writes over the file in memory to tell
// what the cleaned file will hold. Every rule of cleaning lives here: the
// padding of a name, the encoding of the header written back, the refusal of
// a map that was not read whole or has no texture entries, and the gate that
// an earlier error closes.
#ifndef MIPTOOLS_COMMON_CLEANING_H
#define MIPTOOLS_COMMON_CLEANING_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/mapread.h"
#include "common/records.h"

// The versions that the cleaner reads and writes: a map of any other is
// refused as its read refuses it.
inline constexpr map_versions cleaned_versions = only_version_29;

// A texture name field as the cleaner leaves it: every byte after the first
// zero byte, and the 16th, zero.
inline void pad_name_field(char (&name)[MIPTEX_NAME_SIZE])
{
	const std::size_t len = field_name_length(name, MIPTEX_NAME_SIZE);
	std::memset(name + len, 0, MIPTEX_NAME_SIZE - len);
	name[MIPTEX_NAME_SIZE - 1] = 0;
}

// One header written back: where, its bytes, and the name bytes that the
// file held there, which are put back when the write is refused.
struct header_write {
	std::int64_t pos = 0;
	unsigned char bytes[MIPTEX_SIZE] = {};
	char original[MIPTEX_NAME_SIZE] = {};

	// The padded name: the first bytes of `bytes`.
	const char* name() const { return reinterpret_cast<const char*>(bytes); }
	// True when the write changes the file's bytes.
	bool changes() const { return std::memcmp(bytes, original, MIPTEX_NAME_SIZE) != 0; }
};

// The write of the header read at pos.
header_write clean_header(std::int64_t pos, const miptex_t& header);

// What the cleaner does to one map.
struct cleaning_plan {
	// The map is refused: the error that the cleaner reports, which sets
	// the run's latch.
	error failed;
	// An error earlier in the run has set the latch: nothing is written and
	// nothing printed for the map but its own error.
	bool gated = false;
	const map_textures* map = nullptr; // the map as read, which the plan writes back
	std::int32_t count = 0;            // the headers written: every present one

	bool writes() const { return !failed && !gated; }
	// The write of entry i, a present one; the cleaner writes them in entry
	// order.
	header_write write(std::int32_t i) const { return clean_header(map->position(i), map->header(i)); }
};

// The plan for m; latch_set tells whether an error has been reported earlier
// in the run. A map with no texture entries is refused as a header table of
// 0 bytes that cannot be had, and a map read under a wider set of versions
// than cleaned_versions as one of an unknown version.
cleaning_plan plan_cleaning(const map_textures& m, bool latch_set);

#endif
