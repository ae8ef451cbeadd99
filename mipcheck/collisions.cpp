// Finding the names that collide after cleaning, by sorting the headers
// once rather than comparing every pair: a map can hold hundreds of
// thousands of headers.
#include "mipcheck/collisions.h"

#include <algorithm>

#include "mipcheck/change_lines.h"

namespace mipcheck {

std::vector<collision_note> find_collisions(std::span<const header_names> headers)
{
	std::vector<std::size_t> order(headers.size());
	for (std::size_t i = 0; i < order.size(); i++)
		order[i] = i;
	// Each name after cleaning becomes a run, its names now in order inside
	// it, so that different names now are the changes from one to the next.
	std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
		if (headers[a].after != headers[b].after)
			return headers[a].after < headers[b].after;
		return headers[a].now < headers[b].now;
	});

	struct found {
		std::size_t first; // the run's first header in the given order
		std::size_t count;
		std::string_view name;
	};
	std::vector<found> collisions;
	for (std::size_t group = 0; group < order.size();) {
		const std::string_view after = headers[order[group]].after;
		std::size_t first = order[group];
		std::size_t count = 1;
		std::size_t next = group + 1;
		for (; next < order.size() && headers[order[next]].after == after; next++) {
			if (headers[order[next]].now != headers[order[next - 1]].now)
				count++;
			first = std::min(first, order[next]);
		}
		if (count >= 2)
			collisions.push_back({first, count, after});
		group = next;
	}
	std::sort(collisions.begin(), collisions.end(),
	          [](const found& a, const found& b) { return a.first < b.first; });

	std::vector<collision_note> notes(collisions.size());
	std::transform(collisions.begin(), collisions.end(), notes.begin(), [](const found& c) {
		return collision_note{c.count, std::string(c.name)};
	});
	return notes;
}

std::string collision_line(const collision_note& note)
{
	std::string line = "note: " + std::to_string(note.count) + " different names become \"";
	append_escaped(line, note.name.data(), note.name.size());
	line += "\"\n";
	return line;
}

} // namespace mipcheck
