// Names that collide after cleaning: cleaning cuts a 16-byte name to its
// first 15 bytes, so two textures that a map tells apart by their last byte,
// or one that loses it and one already named by the first 15, end up under
// one name, and the engine then finds only one of them.
#ifndef MIPTOOLS_MIPCHECK_COLLISIONS_H
#define MIPTOOLS_MIPCHECK_COLLISIONS_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mipcheck {

// A present texture header's name now and after cleaning, raw bytes.
struct header_names {
	std::string_view now;
	std::string_view after;
};

// count different names now (two headers of one name count once) become
// name after cleaning.
struct collision_note {
	std::size_t count = 0;
	std::string name;
	bool operator==(const collision_note&) const = default;
};

// The notes of one map's present headers, given in the order of its offset
// table: one for each name after cleaning that two or more different names
// become, in the order of the first header that has that name after
// cleaning. O(n log n) in the number of headers.
std::vector<collision_note> find_collisions(std::span<const header_names> headers);

// note: N different names become "NAME", with its line end; the name
// escaped as in the change lines.
std::string collision_line(const collision_note& note);

} // namespace mipcheck

#endif
