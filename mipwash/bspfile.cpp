// The cleaner's map handler: reads the texture lump's offset table and every
// present texture header of one map, then writes each header back where it
// came from with its name padded. All headers are read before the first write,
// so a map that cannot be read whole is left as it was.
#include "mipwash.h"

#include <cstring>

void pad_name(char (&name)[MIPTEX_NAME_SIZE])
{
	const std::size_t len = field_name_length(name, MIPTEX_NAME_SIZE);
	std::memset(name + len, 0, MIPTEX_NAME_SIZE - len);
	name[MIPTEX_NAME_SIZE - 1] = 0;
}

namespace {

// What the read phase gathers of one map. The header table is declared last
// so that it is released first.
struct map_tables {
	std::int64_t lumpstart = 0;
	std::int32_t nummiptex = 0;
	std::int32_t texdif = 0;
	std::unique_ptr<unsigned char[]> texofs;
	std::unique_ptr<miptex_t[]> texture;
};

// The read phase. Returns false after printing the first failure.
bool read_map(stream& data, std::int32_t bspofs, map_tables& m)
{
	unsigned char raw[DHEADER_SIZE];
	if (!stream_seek(data, bspofs) || !stream_read(data, raw, sizeof raw)) {
		std::printf("\n- Error: couldn't read bsp header\n");
		return false;
	}
	dheader_t bspheader;
	decode_dheader(raw, bspheader);
	if (bspheader.version != BSPVERSION) {
		std::printf("\n- Error: unknown BSP version\n");
		return false;
	}

	m.lumpstart = static_cast<std::int64_t>(bspofs) + bspheader.lumps[LUMP_TEXTURES].fileofs;
	unsigned char count[NUMMIPTEX_SIZE];
	if (!stream_seek(data, m.lumpstart) || !stream_read(data, count, sizeof count)) {
		std::printf("\n- Error: couldn't read number of textures\n");
		return false;
	}
	m.nummiptex = load_le32s(count);

	const std::int64_t headbytes = static_cast<std::int64_t>(m.nummiptex) * 4 + 4;
	m.texofs = allocate_table<unsigned char>(headbytes);
	if (!m.texofs) {
		std::printf("\n- Error: couldn't allocate memory for texture offsets\n");
		return false;
	}
	if (!stream_seek(data, m.lumpstart) ||
	    !stream_read(data, m.texofs.get(), static_cast<std::size_t>(headbytes))) {
		std::printf("\n- Error: couldn't read texture offsets\n");
		return false;
	}

	m.texture = allocate_table<miptex_t>(m.nummiptex);
	if (!m.texture) {
		std::printf("\n- Error: couldn't allocate memory for texture headers\n");
		return false;
	}

	m.texdif = 0;
	for (std::int32_t i = 0; i < m.nummiptex; i++) {
		const std::int32_t ofs = miptex_dataofs(m.texofs.get(), static_cast<std::size_t>(i));
		if (ofs == MIPTEX_MISSING) {
			m.texdif++;
			continue;
		}
		unsigned char header[MIPTEX_SIZE];
		if (!stream_seek(data, m.lumpstart + ofs) || !stream_read(data, header, sizeof header)) {
			std::printf("\n- Error: couldn't read texture headers\n");
			return false;
		}
		decode_miptex(header, m.texture[static_cast<std::size_t>(i)]);
	}
	return true;
}

} // namespace

void mipwash_process_bspfile(stream& data, std::int32_t bspofs)
{
	map_tables m;
	if (!read_map(data, bspofs, m))
		flag_error = 2;
	// An error anywhere earlier in the run closes the gate for every later
	// map as well.
	if (flag_error != 0)
		return;

	std::printf("(%li textures)\n", static_cast<long>(m.nummiptex - m.texdif));

	for (std::int32_t i = 0; i < m.nummiptex; i++) {
		const std::int32_t ofs = miptex_dataofs(m.texofs.get(), static_cast<std::size_t>(i));
		if (ofs == MIPTEX_MISSING)
			continue;
		miptex_t& tex = m.texture[static_cast<std::size_t>(i)];
		char original[MIPTEX_NAME_SIZE];
		std::memcpy(original, tex.name, sizeof original);
		pad_name(tex.name);
		unsigned char header[MIPTEX_SIZE];
		encode_miptex(tex, header);
		const std::int64_t pos = m.lumpstart + ofs;
		if (!stream_seek(data, pos) || !stream_write(data, header, sizeof header)) {
			// A write that the system cut short has changed the header's
			// first bytes: put back what the file held, as far as it lets us.
			std::memcpy(tex.name, original, sizeof original);
			encode_miptex(tex, header);
			if (stream_seek(data, pos))
				(void)stream_write(data, header, sizeof header);
			std::printf("- Error: couldn't write texture header\n");
			flag_error = 2;
			return;
		}
	}
}
