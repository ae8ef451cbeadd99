// The lister's map handler: reads the texture lump's offset table and every
// present texture header of one map into memory, then prints them. A map
// that cannot be read whole is reported in one line and listed not at all.
#include "mipview.h"

#include <cstdio>

namespace {

const map_reading reading = {
	{
		"Error: couldn't read bsp header\n",
		"Error: unknown BSP version\n",
		"Error: couldn't read number of textures\n",
		"Error: couldn't allocate memory for texture offsets\n",
		"Error: couldn't read texture offsets\n",
		"Error: couldn't allocate memory for texture headers\n",
		"Error: couldn't read texture headers\n",
	},
	false,
	true,
};

} // namespace

void mipview_process_bspfile(stream& data, std::int32_t bspofs)
{
	texture_tables m;
	if (!read_texture_tables(data, bspofs, m, reading))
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
