// The checker's text of one map.
#include <cstdio>
#include <string>

#include "mipcheck/messages.h"
#include "mipcheck/mipcheck.h"

namespace mipcheck {

namespace {

// The map's last line.
std::string last_line(const map_outcome& o)
{
	switch (o.last) {
	case verdict::unknown:
		return "after cleaning: unknown, records overlap\n";
	case verdict::wash_error:
		return "not cleaned: mipwash reports an error for this map\n";
	case verdict::stopped:
		return "not cleaned: mipwash stops at an earlier error\n";
	case verdict::clean:
		return "clean: cleaning changes nothing\n";
	case verdict::changes:
		break;
	}
	char line[128];
	if (o.predicted)
		std::snprintf(line, sizeof line,
		              "after cleaning: checksums %ld %ld (%ld of %ld texture headers change)\n",
		              static_cast<long>(o.after.checksum), static_cast<long>(o.after.checksum2),
		              static_cast<long>(o.changed), static_cast<long>(o.present));
	else
		std::snprintf(line, sizeof line, "after cleaning: %ld of %ld texture headers change\n",
		              static_cast<long>(o.changed), static_cast<long>(o.present));
	return line;
}

} // namespace

void check_text::map_checked(const map_outcome& o)
{
	std::string text;
	if (o.checksummed) {
		char line[64];
		std::snprintf(line, sizeof line, "checksums %ld %ld\n", static_cast<long>(o.before.checksum),
		              static_cast<long>(o.before.checksum2));
		text = line;
	} else {
		text = "Error: " + error_message(o.failed) + "\n";
	}
	for (const name_change& change : o.changes)
		append_change_line(text, change);
	for (const collision_note& note : o.notes)
		text += collision_line(note);
	text += last_line(o);
	out_.write(text);
}

} // namespace mipcheck
