// The cleaner's map handler: reads every present texture header of one map,
// then carries out the map's cleaning plan, writing each header back where it
// came from with its name padded, and hands what it did to the printer. All
// headers are read before the first write, so a map that cannot be read
// whole is left as it was.
#include <cstring>

#include "common/cleaning.h"
#include "common/mapread.h"
#include "mipwash/mipwash.h"

namespace mipwash {

void cleaner::process_bspfile(stream& data, const map_place& place)
{
	const map_textures m = read_map(data, place.bspofs, cleaned_versions);
	const cleaning_plan plan = plan_cleaning(m, flag_error != 0);
	cleaned_map done;
	done.failed = plan.failed;
	done.present = m.failed ? 0 : m.present;
	if (plan.failed) {
		flag_error = 2;
		done.stop = write_stop::refused;
	} else if (plan.gated) {
		done.stop = write_stop::gate_closed;
	} else {
		// The headers in entry order, up to the first refused write.
		for (std::int32_t i = 0; done.written < m.present; i++) {
			if (m.missing(i))
				continue;
			const header_write w = plan.write(i);
			if (!stream_write_at(data, w.pos, w.bytes, sizeof w.bytes)) {
				// A write that the system cut short has changed the header's
				// first bytes: put back what the file held, as far as it lets us.
				unsigned char back[MIPTEX_SIZE];
				std::memcpy(back, w.bytes, sizeof back);
				std::memcpy(back, w.original, sizeof w.original);
				(void)stream_write_at(data, w.pos, back, sizeof back);
				done.report_write = first_write_error();
				done.stop = write_stop::write_failed;
				break;
			}
			done.written++;
		}
	}
	printer_.map_cleaned(done);
}

} // namespace mipwash
