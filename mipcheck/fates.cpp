// Deciding what mipwash does to each map of a file.
#include <algorithm>

#include "mipcheck/fates.h"

#include "common/cleaning.h"
#include "mipcheck/checksum.h"
#include "mipcheck/overlay.h"
#include "mipcheck/refusal.h"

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
	if (m.failed.code == error_code::bsp_header || m.failed.code == error_code::bsp_version)
		return;
	out.push_back({m.lumpstart, m.lumpstart + static_cast<std::int64_t>(NUMMIPTEX_SIZE)});
	if (m.failed.code == error_code::texture_count || m.failed.code == error_code::offsets_alloc)
		return;
	out.push_back({m.lumpstart, m.lumpstart + static_cast<std::int64_t>(DATAOFS_SIZE) *
	                                              (static_cast<std::int64_t>(m.nummiptex) + 1)});
	if (m.failed)
		return;
	m.for_each_present([&](std::int32_t i) {
		out.push_back({m.position(i), m.position(i) + static_cast<std::int64_t>(MIPTEX_SIZE)});
	});
	if (!hashed)
		return;
	for (int i = 1; i < HEADER_LUMPS; i++) {
		const lump_t& l = m.bspheader.lumps[i];
		if (l.filelen > 0)
			out.push_back({bspofs + static_cast<std::int64_t>(l.fileofs),
			               static_cast<std::int64_t>(bspofs) + l.fileofs + l.filelen});
	}
}

bool overlaps(std::int64_t a, std::int64_t a_end, std::int64_t b, std::int64_t b_end)
{
	return a < b_end && b < a_end;
}

} // namespace

bool writes_fit(const map_textures& m, std::int32_t bspofs)
{
	const std::int64_t first = m.lumpstart + static_cast<std::int64_t>(NUMMIPTEX_SIZE) +
	                           static_cast<std::int64_t>(DATAOFS_SIZE) * m.nummiptex;
	const std::int64_t end = m.lumpstart + m.bspheader.lumps[LUMP_TEXTURES].filelen;
	const std::int64_t size = static_cast<std::int64_t>(MIPTEX_SIZE);
	std::vector<std::int64_t> at;
	at.reserve(static_cast<std::size_t>(m.present));
	bool fit = true;
	m.for_each_present([&](std::int32_t i) {
		const std::int64_t p = m.position(i);
		fit = fit && p >= first && p + size <= end &&
		      !overlaps(p, p + size, bspofs, bspofs + static_cast<std::int64_t>(DHEADER_SIZE));
		at.push_back(p);
	});
	if (!fit)
		return false;
	std::sort(at.begin(), at.end());
	for (std::size_t k = 1; k < at.size(); k++)
		if (at[k] != at[k - 1] && at[k] - at[k - 1] < size)
			return false;
	return true;
}

std::vector<map_fate> decide_fates(stream& data, std::span<const map_place> maps,
                                   const package_maps* package)
{
	std::vector<map_fate> fates(holdable_count<map_fate>(maps.size()));
	const std::int64_t filesize = stream_size(data);
	file_overlay file(data);

	// The spans of map j: spans[span_start[j]] to spans[span_start[j + 1]].
	std::vector<span> spans;
	std::vector<std::size_t> span_start;
	std::vector<bool> read_through_write;
	bool latch = false; // mipwash's error flag as it stands before each map
	const bool several = maps.size() > 1;
	for (std::size_t j = 0; j < maps.size(); j++) {
		const map_place& place = maps[j];
		map_fate& fate = fates[j];
		file.clear_touched();
		map_textures m = read_map(file.as_stream(), place.bspofs, checked_versions);
		const cleaning_plan plan = plan_cleaning(m, latch);
		fate.wash_error = static_cast<bool>(plan.failed);
		fate.stopped = plan.gated && !fate.wash_error;
		latch = latch || fate.wash_error;

		// An earlier map's write fell on what mipwash reads of this one.
		if (several) {
			read_through_write.push_back(file.touched());
			span_start.push_back(spans.size());
		}
		if (!file.touched()) {
			fate.unknown = plan.writes() && !writes_fit(m, place.bspofs);
			if (!m.failed)
				fate.extent = check_extent(m.bspheader, place, filesize);
			if (several)
				read_spans(m, place.bspofs, !m.failed && !fate.extent, spans);
		}
		// A lone map's writes reach nothing that another map reads.
		if (plan.writes() && (several || package))
			m.for_each_present([&](std::int32_t i) { file.add(plan.write(i), j); });
		file.commit();
		if (!file.touched()) {
			fate.read_kept = true;
			fate.read = std::move(m);
		}
	}
	if (file.empty())
		return fates; // nothing is written, so nothing is reached
	span_start.push_back(spans.size());

	const bool everything =
		package &&
		(file.reached(0, static_cast<std::int64_t>(PACKHEADER_SIZE), file_overlay::nobody) ||
		 file.reached(package->dirofs, static_cast<std::int64_t>(package->dirofs) + package->dirlen,
		              file_overlay::nobody));
	// One map's own writes reach nothing that it reads, as writes_fit told.
	std::size_t first_unknown = everything ? 0 : fates.size();
	for (std::size_t j = 0; several && j < first_unknown; j++) {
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
