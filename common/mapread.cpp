// The read phase shared by the map handlers.
#include "common/mapread.h"

#include "common/buffer.h"

const char* read_step_text(read_step step)
{
	switch (step) {
	case read_step::none:
		break;
	case read_step::header:
		return "couldn't read bsp header\n";
	case read_step::version:
		return "unknown BSP version\n";
	case read_step::count:
		return "couldn't read number of textures\n";
	case read_step::offsets_alloc:
		return "couldn't allocate memory for texture offsets\n";
	case read_step::offsets_read:
		return "couldn't read texture offsets\n";
	case read_step::headers_alloc:
		return "couldn't allocate memory for texture headers\n";
	case read_step::headers_read:
		return "couldn't read texture headers\n";
	}
	return "";
}

map_textures read_map(stream& data, std::int32_t bspofs)
{
	map_textures m;
	unsigned char raw[DHEADER_SIZE];
	if (!stream_read_at(data, bspofs, raw, sizeof raw)) {
		m.failed = read_step::header;
		return m;
	}
	decode_dheader(raw, m.bspheader);
	if (m.bspheader.version != BSPVERSION) {
		m.failed = read_step::version;
		return m;
	}

	m.lumpstart = static_cast<std::int64_t>(bspofs) + m.bspheader.lumps[LUMP_TEXTURES].fileofs;
	unsigned char count[NUMMIPTEX_SIZE];
	if (!stream_read_at(data, m.lumpstart, count, sizeof count)) {
		m.failed = read_step::count;
		return m;
	}
	m.nummiptex = load_le32s(count);

	// The lump head as stored, in one read: the count once more, then one
	// offset per entry, as nummiptex + 1 little-endian words.
	const std::int64_t words = static_cast<std::int64_t>(m.nummiptex) + 1;
	m.offsets = allocate_table<std::int32_t>(words);
	if (!m.offsets) {
		m.failed = read_step::offsets_alloc;
		return m;
	}
	unsigned char* lumphead = reinterpret_cast<unsigned char*>(m.offsets.get());
	if (!stream_read_at(data, m.lumpstart, lumphead, static_cast<std::size_t>(words) * DATAOFS_SIZE)) {
		m.failed = read_step::offsets_read;
		return m;
	}

	// A count of 0 needs no header table; the cleaning plan refuses such a
	// map.
	if (m.nummiptex != 0) {
		m.headers = allocate_table<miptex_t>(m.nummiptex);
		if (!m.headers) {
			m.failed = read_step::headers_alloc;
			return m;
		}
	}

	// Where the missing entries lie, for a caller that lists the entries in
	// the table's order; a map is read the same without it.
	std::int64_t listed = 0;
	for (std::int32_t i = 0; i < m.nummiptex; i++)
		listed += miptex_dataofs(lumphead, static_cast<std::size_t>(i)) != MIPTEX_MISSING ? 1 : 0;
	if (listed > 0 && listed < m.nummiptex)
		m.entry_index = allocate_table<std::int32_t>(listed);

	for (std::int32_t i = 0; i < m.nummiptex; i++) {
		const std::int32_t ofs = miptex_dataofs(lumphead, static_cast<std::size_t>(i));
		if (ofs == MIPTEX_MISSING)
			continue;
		unsigned char header[MIPTEX_SIZE];
		if (!stream_read_at(data, m.lumpstart + ofs, header, sizeof header)) {
			m.failed = read_step::headers_read;
			return m;
		}
		// Slot present lies before the bytes of entry i, which have been
		// read already, so the table fills from its front as it is read.
		const std::size_t k = static_cast<std::size_t>(m.present);
		decode_miptex(header, m.headers[k]);
		m.offsets[k] = ofs;
		if (m.entry_index)
			m.entry_index[k] = i;
		m.present++;
	}
	return m;
}
