// The lister's map handler: reads the texture lump's offset table and every
// present texture header of one map into memory, then prints them. A map
// that cannot be read whole is reported in one line and listed not at all.
#include "mipview.h"

#include <cstdio>

#include "../common/records.h"

namespace {

// What one map yields: the present headers, packed in entry order.
struct map_listing {
	std::int32_t nummiptex = 0;
	std::int32_t texdif = 0;
	std::unique_ptr<unsigned char[]> texofs;
	std::unique_ptr<miptex_t[]> texture;
};

// Returns false after printing the first failure.
bool read_map(stream& data, std::int32_t bspofs, map_listing& m)
{
	unsigned char raw[DHEADER_SIZE];
	if (!stream_seek(data, bspofs) || !stream_read(data, raw, sizeof raw)) {
		std::printf("Error: couldn't read bsp header\n");
		return false;
	}
	dheader_t bspheader;
	decode_dheader(raw, bspheader);
	if (bspheader.version != BSPVERSION) {
		std::printf("Error: unknown BSP version\n");
		return false;
	}

	const std::int64_t lumpstart =
		static_cast<std::int64_t>(bspofs) + bspheader.lumps[LUMP_TEXTURES].fileofs;
	unsigned char count[NUMMIPTEX_SIZE];
	if (!stream_seek(data, lumpstart) || !stream_read(data, count, sizeof count)) {
		std::printf("Error: couldn't read number of textures\n");
		return false;
	}
	m.nummiptex = load_le32s(count);

	const std::int64_t headbytes = static_cast<std::int64_t>(m.nummiptex) * 4 + 4;
	m.texofs = allocate_table<unsigned char>(headbytes);
	if (!m.texofs) {
		std::printf("Error: couldn't allocate memory for texture offsets\n");
		return false;
	}
	if (!stream_seek(data, lumpstart) ||
	    !stream_read(data, m.texofs.get(), static_cast<std::size_t>(headbytes))) {
		std::printf("Error: couldn't read texture offsets\n");
		return false;
	}

	// An empty lump needs no header table, and that is no failure here.
	if (m.nummiptex > 0) {
		m.texture = allocate_table<miptex_t>(m.nummiptex);
		if (!m.texture) {
			std::printf("Error: couldn't allocate memory for texture headers\n");
			return false;
		}
	}

	for (std::int32_t i = 0; i < m.nummiptex; i++) {
		const std::int32_t ofs = miptex_dataofs(m.texofs.get(), static_cast<std::size_t>(i));
		if (ofs == MIPTEX_MISSING) {
			m.texdif++;
			continue;
		}
		unsigned char header[MIPTEX_SIZE];
		if (!stream_seek(data, lumpstart + ofs) || !stream_read(data, header, sizeof header)) {
			std::printf("Error: couldn't read texture headers\n");
			return false;
		}
		decode_miptex(header, m.texture[static_cast<std::size_t>(i - m.texdif)]);
	}
	return true;
}

} // namespace

void mipview_process_bspfile(stream& data, std::int32_t bspofs)
{
	map_listing m;
	if (!read_map(data, bspofs, m))
		return;

	const std::int32_t present = m.nummiptex - m.texdif;
	std::printf("%li texture entries with %li textures\n", static_cast<long>(m.nummiptex),
	            static_cast<long>(present));
	for (std::int32_t i = 0; i < present; i++) {
		const miptex_t& tex = m.texture[static_cast<std::size_t>(i)];
		std::printf("\"%-56.*s\" %5i %5i\n",
		            static_cast<int>(field_name_length(tex.name, MIPTEX_NAME_SIZE)), tex.name,
		            static_cast<int>(static_cast<std::int32_t>(tex.width)),
		            static_cast<int>(static_cast<std::int32_t>(tex.height)));
	}
}
