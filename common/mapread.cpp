// The read phase shared by both map handlers: the map header, the texture
// lump's count and offset table, and every present texture header, each with
// one whole-record read after a verified seek.
#include "dispatch.h"

bool read_texture_tables(stream& data, std::int32_t bspofs, texture_tables& t,
                         const map_reading& how)
{
	unsigned char raw[DHEADER_SIZE];
	if (!stream_seek(data, bspofs) || !stream_read(data, raw, sizeof raw)) {
		std::printf("%s", how.texts.header);
		return false;
	}
	dheader_t bspheader;
	decode_dheader(raw, bspheader);
	if (bspheader.version != BSPVERSION) {
		std::printf("%s", how.texts.version);
		return false;
	}

	t.lumpstart = static_cast<std::int64_t>(bspofs) + bspheader.lumps[LUMP_TEXTURES].fileofs;
	unsigned char count[NUMMIPTEX_SIZE];
	if (!stream_seek(data, t.lumpstart) || !stream_read(data, count, sizeof count)) {
		std::printf("%s", how.texts.count);
		return false;
	}
	t.nummiptex = load_le32s(count);

	const std::int64_t headbytes = static_cast<std::int64_t>(t.nummiptex) * 4 + 4;
	t.texofs = allocate_table<unsigned char>(headbytes);
	if (!t.texofs) {
		std::printf("%s", how.texts.offsets_alloc);
		return false;
	}
	if (!stream_seek(data, t.lumpstart) ||
	    !stream_read(data, t.texofs.get(), static_cast<std::size_t>(headbytes))) {
		std::printf("%s", how.texts.offsets_read);
		return false;
	}

	if (t.nummiptex > 0 || how.empty_allocation_fails) {
		t.texture = allocate_table<miptex_t>(t.nummiptex);
		if (!t.texture) {
			std::printf("%s", how.texts.headers_alloc);
			return false;
		}
	}

	for (std::int32_t i = 0; i < t.nummiptex; i++) {
		const std::int32_t ofs = miptex_dataofs(t.texofs.get(), static_cast<std::size_t>(i));
		if (ofs == MIPTEX_MISSING) {
			t.texdif++;
			continue;
		}
		unsigned char header[MIPTEX_SIZE];
		if (!stream_seek(data, t.lumpstart + ofs) || !stream_read(data, header, sizeof header)) {
			std::printf("%s", how.texts.headers_read);
			return false;
		}
		const std::int32_t slot = how.packed ? i - t.texdif : i;
		decode_miptex(header, t.texture[static_cast<std::size_t>(slot)]);
	}
	return true;
}
