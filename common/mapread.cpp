// The read phase shared by the map handlers.
#include "common/mapread.h"

map_textures read_map(stream& data, std::int32_t bspofs, map_versions versions)
{
	map_textures m;
	unsigned char raw[DHEADER_SIZE];
	if (!stream_read_at(data, bspofs, raw, sizeof raw)) {
		m.failed = {error_code::bsp_header};
		return m;
	}
	decode_dheader(raw, m.bspheader);
	if (!versions.has(m.bspheader.version)) {
		m.failed = {error_code::bsp_version};
		return m;
	}

	m.lumpstart = static_cast<std::int64_t>(bspofs) + m.bspheader.lumps[LUMP_TEXTURES].fileofs;
	unsigned char count[NUMMIPTEX_SIZE];
	if (!stream_read_at(data, m.lumpstart, count, sizeof count)) {
		m.failed = {error_code::texture_count};
		return m;
	}
	m.nummiptex = load_le32s(count);

	// The lump head as stored, in one read: the count once more, then one
	// offset per entry, as nummiptex + 1 little-endian words.
	const std::int64_t words = static_cast<std::int64_t>(m.nummiptex) + 1;
	m.lumphead = allocate_table<std::int32_t>(words);
	if (!m.lumphead) {
		m.failed = {error_code::offsets_alloc};
		return m;
	}
	if (!stream_read_at(data, m.lumpstart, m.lumphead.get(),
	                    static_cast<std::size_t>(words) * DATAOFS_SIZE)) {
		m.failed = {error_code::offsets_read};
		return m;
	}

	// A count of 0 needs no header table; the cleaning plan refuses such a
	// map.
	if (m.nummiptex != 0) {
		m.headers = allocate_table<miptex_t>(m.nummiptex);
		if (!m.headers) {
			m.failed = {error_code::headers_alloc};
			return m;
		}
	}

	for (std::int32_t i = 0; i < m.nummiptex; i++) {
		if (m.missing(i))
			continue;
		unsigned char header[MIPTEX_SIZE];
		if (!stream_read_at(data, m.position(i), header, sizeof header)) {
			m.failed = {error_code::headers_read};
			return m;
		}
		decode_miptex(header, m.headers[static_cast<std::size_t>(i)]);
		m.present++;
	}
	return m;
}

// The entry and the length are both numbers; the names keep them apart.
picture_place picture_of(const map_textures& m, std::int32_t i, // NOLINT(bugprone-easily-swappable-parameters)
                         std::int64_t filesize)
{
	const miptex_t& tex = m.header(i);
	const std::int32_t width = static_cast<std::int32_t>(tex.width);
	const std::int32_t height = static_cast<std::int32_t>(tex.height);
	picture_place p;
	p.pos = m.position(i) + tex.offsets[0];
	const std::int64_t end = p.pos + static_cast<std::int64_t>(width) * height;
	const std::int64_t lump_end = m.lumpstart + m.bspheader.lumps[LUMP_TEXTURES].filelen;
	if (tex.offsets[0] == 0)
		p.fault = m.bspheader.version == HL_BSPVERSION ? picture_fault::external : picture_fault::not_stored;
	else if (width < 1 || width > 4096 || height < 1 || height > 4096)
		p.fault = picture_fault::bad_size;
	else if (p.pos < m.lumpstart || end > lump_end)
		p.fault = picture_fault::outside_lump;
	else if (filesize >= 0 && end > filesize)
		p.fault = picture_fault::beyond_file;
	return p;
}

// The entry and the length are both numbers; the names keep them apart.
palette_place palette_of(stream& data, const map_textures& m, std::int32_t i, // NOLINT(bugprone-easily-swappable-parameters)
                         std::int64_t filesize)
{
	const miptex_t& tex = m.header(i);
	// Two 32-bit terms and a product of two 29-bit ones: the sum fits 64 bits.
	const std::int64_t count_pos = m.position(i) + tex.offsets[3] +
	                               static_cast<std::int64_t>(tex.width >> 3) * static_cast<std::int64_t>(tex.height >> 3);
	const std::int64_t lump_end = m.lumpstart + m.bspheader.lumps[LUMP_TEXTURES].filelen;
	// Where bytes from the count up to end lie, if not inside the lump and the file.
	const auto outside = [&](std::int64_t end) {
		if (count_pos < m.lumpstart || end > lump_end)
			return palette_fault::outside_lump;
		if (filesize >= 0 && end > filesize)
			return palette_fault::beyond_file;
		return palette_fault::none;
	};
	palette_place p;
	p.pos = count_pos + static_cast<std::int64_t>(OWN_PALETTE_COUNT_SIZE);
	unsigned char count[OWN_PALETTE_COUNT_SIZE];
	p.fault = outside(p.pos);
	if (p.fault != palette_fault::none)
		return p;
	if (!stream_read_at(data, count_pos, count, sizeof count))
		p.fault = palette_fault::unreadable;
	else if ((count[0] | count[1] << 8) != OWN_PALETTE_COLOURS)
		p.fault = palette_fault::bad_count;
	else
		p.fault = outside(p.pos + OWN_PALETTE_SIZE);
	return p;
}
