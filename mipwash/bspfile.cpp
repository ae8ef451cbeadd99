// The cleaner's map handler: reads every present texture header of one map,
// then writes each header back where it came from with its name padded. All
// headers are read before the first write, so a map that cannot be read
// whole is left as it was.
#include "mipwash/mipwash.h"

#include <cstring>

#include "common/console.h"
#include "common/mapread.h"

namespace mipwash {

void process_bspfile(stream& data, const map_place& place)
{
	map_textures m = read_map(data, place.bspofs, flavour.empty_allocation_fails);
	if (m.failed != read_step::none) {
		out_printf("\n- Error: %s", read_step_text(m.failed));
		flag_error = 2;
	}
	// An error anywhere earlier in the run closes the gate for every later
	// map as well.
	if (flag_error != 0)
		return;

	out_printf("(%li textures)\n", static_cast<long>(m.present));

	for (std::int32_t k = 0; k < m.present; k++) {
		miptex_t& tex = m.headers[static_cast<std::size_t>(k)];
		char original[MIPTEX_NAME_SIZE];
		std::memcpy(original, tex.name, sizeof original);
		pad_name_field(tex.name);
		unsigned char header[MIPTEX_SIZE];
		encode_miptex(tex, header);
		const std::int64_t pos = m.position(k);
		if (!stream_seek(data, pos) || !stream_write(data, header, sizeof header)) {
			// A write that the system cut short has changed the header's
			// first bytes: put back what the file held, as far as it lets us.
			std::memcpy(header, original, sizeof original);
			if (stream_seek(data, pos))
				(void)stream_write(data, header, sizeof header);
			report_write_error();
			return;
		}
	}
}

} // namespace mipwash
