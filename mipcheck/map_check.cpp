// The checker's map handler: a map's checksums, the headers that its
// cleaning plan changes, and its last line, which tells what mipwash does to
// it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/output.h"
#include "common/mapread.h"
#include "mipcheck/mipcheck.h"

namespace mipcheck {

namespace {

bool overlaps(std::int64_t a, std::int64_t a_end, std::int64_t b, std::int64_t b_end)
{
	return a < b_end && b < a_end;
}

} // namespace

std::string last_line(const map_outcome& o)
{
	switch (o.last) {
	case verdict::unknown:
		return "after cleaning: unknown, records overlap\n";
	case verdict::wash_error:
		return "not cleaned: mipwash reports an error for this map\n";
	case verdict::stopped:
		return "not cleaned: mipwash stops at an earlier error\n";
	case verdict::clean:
		return "clean: cleaning changes nothing\n";
	case verdict::changes:
		break;
	}
	char line[128];
	if (o.predicted)
		std::snprintf(line, sizeof line,
		              "after cleaning: checksums %ld %ld (%ld of %ld texture headers change)\n",
		              static_cast<long>(o.after.checksum), static_cast<long>(o.after.checksum2),
		              static_cast<long>(o.changed), static_cast<long>(o.present));
	else
		std::snprintf(line, sizeof line, "after cleaning: %ld of %ld texture headers change\n",
		              static_cast<long>(o.changed), static_cast<long>(o.present));
	return line;
}

namespace {

// A name field up to its first zero byte, or whole.
std::string_view field_name(const char* field)
{
	return {field, field_name_length(field, MIPTEX_NAME_SIZE)};
}

// The notes of the plan's headers, every present one, by their names now
// and after.
std::vector<collision_note> collisions_of(const cleaning_plan& plan)
{
	std::vector<header_write> writes(static_cast<std::size_t>(plan.count));
	for (std::int32_t k = 0; k < plan.count; k++)
		writes[static_cast<std::size_t>(k)] = plan.write(k);
	std::vector<header_names> names(writes.size());
	std::transform(writes.begin(), writes.end(), names.begin(), [](const header_write& w) {
		return header_names{field_name(w.original), field_name(w.name())};
	});
	return find_collisions(names);
}

} // namespace

bool writes_fit(const map_textures& m, std::int32_t bspofs)
{
	const std::int64_t first = m.lumpstart + static_cast<std::int64_t>(NUMMIPTEX_SIZE) +
	                           static_cast<std::int64_t>(DATAOFS_SIZE) * m.nummiptex;
	const std::int64_t end = m.lumpstart + m.bspheader.lumps[LUMP_TEXTURES].filelen;
	const std::int64_t size = static_cast<std::int64_t>(MIPTEX_SIZE);
	std::vector<std::int64_t> at(static_cast<std::size_t>(m.present));
	for (std::int32_t k = 0; k < m.present; k++) {
		const std::int64_t p = m.position(k);
		if (p < first || p + size > end ||
		    overlaps(p, p + size, bspofs, bspofs + static_cast<std::int64_t>(DHEADER_SIZE)))
			return false;
		at[static_cast<std::size_t>(k)] = p;
	}
	std::sort(at.begin(), at.end());
	for (std::size_t k = 1; k < at.size(); k++)
		if (at[k] != at[k - 1] && at[k] - at[k - 1] < size)
			return false;
	return true;
}

void checker::begin_package(stream& data, const package_maps& package)
{
	fates_ = plan_package(data, package);
}

map_summary checker::process_bspfile(stream& data, const map_place& place)
{
	map_fate fate;
	if (place.in_package)
		fate = std::move(fates_[static_cast<std::size_t>(place.index)]);
	map_textures m = fate.read_kept ? std::move(fate.read) : read_map(data, place.bspofs);
	const bool read_whole = m.failed == read_step::none;
	const cleaning_plan plan = plan_cleaning(m, fate.stopped);
	if (!place.in_package) {
		// A lone map: nothing but its own writes reaches it.
		fate.wash_error = plan.failed != read_step::none;
		fate.unknown = !fate.wash_error && !writes_fit(m, place.bspofs);
	}

	map_outcome o;
	o.in_package = place.in_package;
	if (place.in_package)
		o.entry.assign(place.name, place.name_length);
	o.read_whole = read_whole;
	o.present = read_whole ? m.present : 0;
	std::string changes;
	std::vector<name_patch> patches;
	if (fate.unknown) {
		o.last = verdict::unknown;
	} else if (fate.wash_error) {
		o.last = verdict::wash_error;
	} else if (fate.stopped) {
		o.last = verdict::stopped;
	} else {
		bool cut = false; // a 16-byte name is cut, which alone can make names collide
		for (std::int32_t k = 0; k < plan.count; k++) {
			const header_write w = plan.write(k);
			if (!w.changes())
				continue;
			cut = cut || field_name(w.original).size() == MIPTEX_NAME_SIZE;
			append_change_line(changes, w);
			if (keep_changes)
				o.changes.push_back(changed_name(w));
			o.changed++;
			name_patch p;
			p.pos = w.pos;
			std::memcpy(p.name, w.name(), MIPTEX_NAME_SIZE);
			patches.push_back(p);
		}
		o.last = o.changed == 0 ? verdict::clean : verdict::changes;
		if (cut) {
			o.notes = collisions_of(plan);
			for (const collision_note& note : o.notes)
				changes += collision_line(note);
		}
	}

	std::string first;
	if (!read_whole) {
		o.error = read_step_text(m.failed);
		o.error.pop_back(); // its line end
		first = "Error: " + o.error + "\n";
	} else {
		extent_check check = check_extent(m.bspheader, place, stream_size(data));
		if (check.fault == extent_fault::none) {
			std::sort(patches.begin(), patches.end(),
			          [](const name_patch& a, const name_patch& b) { return a.pos < b.pos; });
			check = hash_lumps(data, place.bspofs, m.bspheader, patches, o.before,
			                   o.last == verdict::changes ? &o.after : nullptr);
		}
		if (check.fault == extent_fault::none) {
			o.checksummed = true;
			char line[64];
			std::snprintf(line, sizeof line, "checksums %ld %ld\n", static_cast<long>(o.before.checksum),
			              static_cast<long>(o.before.checksum2));
			first = line;
		} else {
			o.error = extent_text(check);
			first = "Error: " + o.error + "\n";
		}
	}

	o.predicted = o.last == verdict::changes && o.checksummed;
	const std::string last = last_line(o);
	out_write(first.data(), first.size());
	out_write(changes.data(), changes.size());
	out_write(last.data(), last.size());
	map_summary summary;
	summary.failed = m.failed;
	summary.present = o.present;
	if (on_outcome)
		on_outcome(o);
	if (on_map)
		on_map(o, m);
	outcomes.push_back(std::move(o));
	return summary;
}

} // namespace mipcheck
