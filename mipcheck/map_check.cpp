// The checker's map handler: a map's checksums now and after cleaning and
// the headers that its cleaning plan changes, as the map's fate allows.
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "common/cleaning.h"
#include "common/mapread.h"
#include "mipcheck/mipcheck.h"
#include "mipcheck/refusal.h"

namespace mipcheck {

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
	const map_textures& m = *plan.map;
	std::vector<header_write> writes;
	writes.reserve(holdable_count<header_write>(static_cast<std::size_t>(plan.count)));
	m.for_each_present([&](std::int32_t i) { writes.push_back(plan.write(i)); });
	std::vector<header_names> names(writes.size());
	std::transform(writes.begin(), writes.end(), names.begin(), [](const header_write& w) {
		return header_names{field_name(w.original), field_name(w.name())};
	});
	return find_collisions(names);
}

// The verdict of a map that mipwash cleans, its changes and the patches
// that they lay over the lumps.
void plan_changes(const map_textures& m, map_outcome& o, std::vector<name_patch>& patches)
{
	const cleaning_plan plan = plan_cleaning(m, false);
	bool cut = false; // a 16-byte name is cut, which alone can make names collide
	m.for_each_present([&](std::int32_t i) {
		const header_write w = plan.write(i);
		if (!w.changes())
			return;
		cut = cut || field_name(w.original).size() == MIPTEX_NAME_SIZE;
		o.changes.push_back(changed_name(w));
		o.changed++;
		name_patch p;
		p.pos = w.pos;
		std::memcpy(p.name, w.name(), MIPTEX_NAME_SIZE);
		patches.push_back(p);
	});
	o.last = o.changed == 0 ? verdict::clean : verdict::changes;
	if (cut)
		o.notes = collisions_of(plan);
}

// The first four bytes of the map at bspofs, for a map whose header could
// not be read.
std::optional<std::int32_t> first_word(stream& data, std::int32_t bspofs)
{
	unsigned char word[4];
	if (!stream_read_at(data, bspofs, word, sizeof word))
		return std::nullopt;
	return load_le32s(word);
}

} // namespace

void checker::begin_package(stream& data, const package_maps& package)
{
	fates_ = decide_fates(data, package.maps(), &package);
}

void checker::process_bspfile(stream& data, const map_place& place)
{
	// A lone map is a package of one.
	if (!place.in_package)
		fates_ = decide_fates(data, {&place, 1}, nullptr);
	map_fate& fate = fates_[static_cast<std::size_t>(place.index)];
	const map_textures m =
		fate.read_kept ? std::move(fate.read) : read_map(data, place.bspofs, checked_versions);

	map_outcome o;
	o.in_package = place.in_package;
	if (place.in_package)
		o.entry.assign(place.name, place.name_length);
	if (m.failed.code == error_code::bsp_header) {
		o.version = first_word(data, place.bspofs);
	} else {
		o.version = m.bspheader.version;
		o.other_version =
			m.bspheader.version != BSPVERSION && checked_versions.has(m.bspheader.version);
	}
	o.read_whole = !m.failed;
	o.present = o.read_whole ? m.present : 0;
	std::vector<name_patch> patches;
	if (fate.unknown)
		o.last = verdict::unknown;
	else if (fate.wash_error)
		o.last = verdict::wash_error;
	else if (fate.stopped)
		o.last = verdict::stopped;
	else
		plan_changes(m, o, patches);

	if (!o.read_whole) {
		o.failed = m.failed;
	} else {
		o.failed = fate.read_kept ? fate.extent : check_extent(m.bspheader, place, stream_size(data));
		if (!o.failed) {
			std::sort(patches.begin(), patches.end(),
			          [](const name_patch& a, const name_patch& b) { return a.pos < b.pos; });
			o.failed = hash_lumps(data, place.bspofs, m.bspheader, patches, o.before,
			                      o.last == verdict::changes ? &o.after : nullptr);
		}
		o.checksummed = !o.failed;
	}
	o.predicted = o.last == verdict::changes && o.checksummed;

	printer_.map_checked(o, m);
	o.changes = {};
	outcomes.push_back(std::move(o));
}

} // namespace mipcheck
