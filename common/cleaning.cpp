// The cleaning plan of one map.
#include "common/cleaning.h"

// Keeps the name bytes as read and pads only a copy, so that changes() can tell whether the write
// alters the name.
header_write clean_header(std::int64_t pos, const miptex_t& header)
{
	header_write w;
	w.pos = pos;
	std::memcpy(w.original, header.name, MIPTEX_NAME_SIZE);
	miptex_t tex = header;
	pad_name_field(tex.name);
	encode_miptex(tex, w.bytes);
	return w;
}

cleaning_plan plan_cleaning(const map_textures& m, bool latch_set)
{
	cleaning_plan plan;
	plan.map = &m;
	plan.failed = m.failed;
	if (!plan.failed && !cleaned_versions.has(m.bspheader.version))
		plan.failed = {error_code::bsp_version};
	if (!plan.failed && m.nummiptex == 0)
		plan.failed = {error_code::headers_alloc};
	// Must be set before writes() is asked below; a refused or gated plan keeps a count of 0.
	plan.gated = latch_set;
	if (plan.writes())
		plan.count = m.present;
	return plan;
}
