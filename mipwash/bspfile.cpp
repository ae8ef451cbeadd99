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

const map_reading reading = {
	{
		"\n- Error: couldn't read bsp header\n",
		"\n- Error: unknown BSP version\n",
		"\n- Error: couldn't read number of textures\n",
		"\n- Error: couldn't allocate memory for texture offsets\n",
		"\n- Error: couldn't read texture offsets\n",
		"\n- Error: couldn't allocate memory for texture headers\n",
		"\n- Error: couldn't read texture headers\n",
	},
	true,
	false,
};

} // namespace

void mipwash_process_bspfile(stream& data, std::int32_t bspofs)
{
	texture_tables m;
	if (!read_texture_tables(data, bspofs, m, reading))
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
		unsigned char original[MIPTEX_SIZE];
		encode_miptex(tex, original);
		pad_name(tex.name);
		unsigned char header[MIPTEX_SIZE];
		encode_miptex(tex, header);
		const std::int64_t pos = m.lumpstart + ofs;
		if (!stream_seek(data, pos) || !stream_write(data, header, sizeof header)) {
			// A write that the system cut short has changed the header's
			// first bytes: put back what the file held, as far as it lets us.
			if (stream_seek(data, pos))
				(void)stream_write(data, original, sizeof original);
			std::printf("- Error: couldn't write texture header\n");
			flag_error = 2;
			return;
		}
	}
}
