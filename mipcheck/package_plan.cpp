// The checker's look at a whole package before its first map is announced.
//
// What a map's last line says depends on what mipwash does to the whole
// file: a header written back over bytes that another map's line depends
// on, even a map listed before it, changes what that line must say. So the
// cleaning plan of every map is made as mipwash makes it, without writing:
// each map read through the writes of the maps before it, and each write
// kept. A map whose bytes any other map's write reaches is unknown, and so is
// every map after it; a write that reaches the package header or directory
// makes every map unknown.
#include <algorithm>

#include "mipcheck/mipcheck.h"
#include "mipcheck/overlay.h"

namespace mipcheck {

namespace {

// Bytes [start, end) of the file.
struct span {
	std::int64_t start;
	std::int64_t end;
};

// The bytes that the checker reads for a map, and on which the map's lines
// depend: its header, its lump head, its present texture headers and, when
// it is checksummed, lumps 1 to 14.
void read_spans(const map_textures& m, std::int32_t bspofs, bool hashed, std::vector<span>& out)
{
	out.push_back({bspofs, bspofs + static_cast<std::int64_t>(DHEADER_SIZE)});
	if (m.failed == read_step::header || m.failed == read_step::version)
		return;
	out.push_back({m.lumpstart, m.lumpstart + static_cast<std::int64_t>(NUMMIPTEX_SIZE)});
	if (m.failed == read_step::count || m.failed == read_step::offsets_alloc)
		return;
	out.push_back({m.lumpstart, m.lumpstart + static_cast<std::int64_t>(DATAOFS_SIZE) *
	                                              (static_cast<std::int64_t>(m.nummiptex) + 1)});
	if (m.failed != read_step::none)
		return;
	for (std::int32_t k = 0; k < m.present; k++)
		out.push_back({m.position(k), m.position(k) + static_cast<std::int64_t>(MIPTEX_SIZE)});
	if (!hashed)
		return;
	for (int i = 1; i < HEADER_LUMPS; i++) {
		const lump_t& l = m.bspheader.lumps[i];
		if (l.filelen > 0)
			out.push_back({bspofs + static_cast<std::int64_t>(l.fileofs),
			               static_cast<std::int64_t>(bspofs) + l.fileofs + l.filelen});
	}
}

} // namespace

std::vector<map_fate> plan_package(stream& data, const package_maps& package)
{
	const std::span<map_entry> maps = package.maps();
	std::vector<map_fate> fates(maps.size());
	const std::int64_t filesize = stream_size(data);
	written_file file(data);

	// The spans of map j: spans[span_start[j]] to spans[span_start[j + 1]].
	std::vector<span> spans;
	std::vector<std::size_t> span_start;
	std::vector<bool> read_through_write;
	bool latch = false; // mipwash's error flag as it stands before each map
	for (std::size_t j = 0; j < maps.size(); j++) {
		const map_place& place = maps[j].place;
		map_fate& fate = fates[j];
		file.clear_touched();
		map_textures m = read_map(file.as_stream(), place.bspofs);
		const cleaning_plan plan = plan_cleaning(m, latch);
		fate.wash_error = plan.failed != read_step::none;
		fate.stopped = plan.gated && !fate.wash_error;
		latch = latch || fate.wash_error;

		// An earlier map's write fell on what mipwash reads of this one.
		read_through_write.push_back(file.touched());
		span_start.push_back(spans.size());
		if (!file.touched()) {
			fate.unknown = plan.writes() && !writes_fit(m, place.bspofs);
			const bool hashed = m.failed == read_step::none &&
			                    check_extent(m.bspheader, place, filesize).fault == extent_fault::none;
			read_spans(m, place.bspofs, hashed, spans);
		}
		for (std::int32_t k = 0; k < plan.count; k++)
			file.add(plan.write(k), j);
		file.commit();
		if (!file.touched()) {
			fate.read_kept = true;
			fate.read = std::move(m);
		}
	}
	span_start.push_back(spans.size());
	if (file.empty())
		return fates; // nothing is written, so nothing is reached

	const bool everything =
		file.reached(0, static_cast<std::int64_t>(PACKHEADER_SIZE), written_file::nobody) ||
		file.reached(package.dirofs, static_cast<std::int64_t>(package.dirofs) + package.dirlen,
		             written_file::nobody);
	std::size_t first_unknown = everything ? 0 : fates.size();
	for (std::size_t j = 0; j < first_unknown; j++) {
		bool reached = read_through_write[j];
		for (std::size_t k = span_start[j]; k < span_start[j + 1] && !reached; k++)
			reached = file.reached(spans[k].start, spans[k].end, j);
		if (reached)
			first_unknown = j;
	}
	for (std::size_t j = first_unknown; j < fates.size(); j++)
		fates[j].unknown = true;
	return fates;
}

} // namespace mipcheck
