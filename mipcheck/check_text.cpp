// The checker's text of one map.
#include <string>
#include <utility>

#include "common/records.h"
#include "mipcheck/messages.h"
#include "mipcheck/mipcheck.h"

namespace mipcheck {

namespace {

// The map's last line.
void write_last_line(writer& out, const map_outcome& o)
{
	switch (o.last) {
	case verdict::unknown:
		out.write("after cleaning: unknown, records overlap\n");
		return;
	case verdict::wash_error:
		out.write("not cleaned: mipwash reports an error for this map\n");
		return;
	case verdict::stopped:
		out.write("not cleaned: mipwash stops at an earlier error\n");
		return;
	case verdict::clean:
		out.write("clean: cleaning changes nothing\n");
		return;
	// The one verdict that leaves the switch: the lines below are for a map whose headers cleaning
	// changes.
	case verdict::changes:
		break;
	}
	// The checksums after cleaning are quoted only when predicted is set; otherwise the line gives
	// just the two counts, such as 3 of 40.
	if (o.predicted)
		out.format("after cleaning: checksums %ld %ld (%ld of %ld texture headers change)\n",
		           static_cast<long>(o.after.checksum), static_cast<long>(o.after.checksum2),
		           static_cast<long>(o.changed), static_cast<long>(o.present));
	else
		out.format("after cleaning: %ld of %ld texture headers change\n", static_cast<long>(o.changed),
		           static_cast<long>(o.present));
}

// How the line of a map of another version names it.
const char* version_words(std::int32_t version)
{
	switch (version) {
	case HL_BSPVERSION:
		return "version 30";
	case BSP2_VERSION:
		return "BSP2";
	case BSP2RMQ_VERSION:
		return "2PSB";
	// Any other number still makes a sentence, since the caller puts " map:" after the word: "this
	// map: mipwash and mipview read...".
	default:
		return "this";
	}
}

} // namespace

std::string last_line(const map_outcome& o)
{
	memory_writer line;
	write_last_line(line, o);
	// A member of a local is not moved implicitly on return, so without std::move the text would
	// be copied.
	return std::move(line.text);
}

std::string version_line(const map_outcome& o)
{
	// This test also guards the dereference of o.version below: other_version must be set only
	// where version holds a value.
	if (!o.other_version)
		return {};
	memory_writer line;
	line.format("%s map: mipwash and mipview read version 29 maps only\n", version_words(*o.version));
	return std::move(line.text);
}

void check_text::map_checked(const map_outcome& o, const map_textures&)
{
	if (o.checksummed) {
		out_.format("checksums %ld %ld\n", static_cast<long>(o.before.checksum),
		            static_cast<long>(o.before.checksum2));
	} else {
		out_.write("Error: " + error_message(o.failed) + "\n");
	}
	if (o.other_version)
		out_.write(version_line(o));
	// Changes come before notes, gathered into one string so that they go out in a single write.
	if (!o.changes.empty() || !o.notes.empty()) {
		std::string lines;
		for (const name_change& change : o.changes)
			append_change_line(lines, change);
		for (const collision_note& note : o.notes)
			lines += collision_line(note);
		out_.write(lines);
	}
	write_last_line(out_, o);
}

} // namespace mipcheck
