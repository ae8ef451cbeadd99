// The cleaner's map handler: reads every present texture header of one map,
// then carries out the map's cleaning plan, writing each header back where it
// came from with its name padded. All headers are read before the first
// write, so a map that cannot be read whole is left as it was.
#include <cstring>

#include "common/cleaning.h"
#include "common/output.h"
#include "common/mapread.h"
#include "mipwash/mipwash.h"

namespace mipwash {

map_summary cleaner::process_bspfile(stream& data, const map_place& place)
{
	const map_textures m = read_map(data, place.bspofs);
	const cleaning_plan plan = plan_cleaning(m, flag_error != 0);
	map_summary summary;
	summary.failed = plan.failed;
	summary.present = m.failed == read_step::none ? m.present : 0;
	if (plan.failed != read_step::none) {
		out_printf("\n- Error: %s", read_step_text(plan.failed));
		flag_error = 2;
		summary.stop = write_stop::refused;
		return summary;
	}
	if (plan.gated) {
		summary.stop = write_stop::gate_closed;
		return summary;
	}

	out_printf("(%li textures)\n", static_cast<long>(plan.count));
	for (std::int32_t k = 0; k < plan.count; k++) {
		const header_write w = plan.write(k);
		if (!stream_write_at(data, w.pos, w.bytes, sizeof w.bytes)) {
			// A write that the system cut short has changed the header's
			// first bytes: put back what the file held, as far as it lets us.
			unsigned char back[MIPTEX_SIZE];
			std::memcpy(back, w.bytes, sizeof back);
			std::memcpy(back, w.original, sizeof w.original);
			(void)stream_write_at(data, w.pos, back, sizeof back);
			report_write_error();
			summary.stop = write_stop::write_failed;
			return summary;
		}
		summary.written++;
	}
	summary.stop = write_stop::none;
	return summary;
}

} // namespace mipwash
