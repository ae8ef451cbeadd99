// The lister's map handler: reads the texture lump's offset table and every
// present texture header of one map into memory, then hands them to the
// printer.
#include "mipview/mipview.h"

namespace mipview {

void lister::process_bspfile(stream& data, const map_place& place)
{
	const map_textures m = read_map(data, place.bspofs, only_version_29);
	printer_.map_listed(m);
}

} // namespace mipview
