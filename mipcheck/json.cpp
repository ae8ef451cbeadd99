// The JSON Lines form of the checker's output, written by hand: its few
// shapes are fixed, and the strings need the byte-per-code-point escape that
// no general writer gives.
#include "mipcheck/json.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "common/records.h"
#include "mipcheck/messages.h"

namespace mipcheck {

namespace {

template <typename Int>
void append_number(std::string& out, Int value)
{
	// The longest 64-bit value takes 20 characters with its sign, so 24 always suffice and the
	// result needs no error check. to_chars adds no terminating zero; result.ptr marks the end.
	char text[24];
	const auto result = std::to_chars(text, text + sizeof text, value);
	out.append(text, result.ptr);
}

void append_optional_string(std::string& out, const std::optional<std::string>& value)
{
	if (value)
		append_json_string(out, *value);
	else
		out += "null";
}

template <typename Int>
void append_optional_number(std::string& out, const std::optional<Int>& value)
{
	if (value)
		append_number(out, *value);
	else
		out += "null";
}

void append_checksum_fields(std::string& out, const std::optional<checksums>& sums)
{
	// Both keys are written even without sums, each then with null, so a reader finds the same
	// fields on every line.
	out += "\"checksum\":";
	append_optional_number(out, sums ? std::optional(sums->checksum) : std::nullopt);
	out += ",\"checksum2\":";
	append_optional_number(out, sums ? std::optional(sums->checksum2) : std::nullopt);
}

// Every line begins with its type and the file as named.
std::string start_line(std::string_view type, const std::string& file)
{
	std::string line = "{\"type\":\"";
	line += type;
	line += "\",\"file\":";
	append_json_string(line, file);
	return line;
}

std::string_view verdict_name(verdict v)
{
	switch (v) {
	case verdict::unknown:
		return "unknown";
	case verdict::wash_error:
		// The output's word differs from the enumerator here; readers of the JSON see "refused".
		return "refused";
	case verdict::stopped:
		return "stopped";
	case verdict::clean:
		return "clean";
	case verdict::changes:
		break;
	}
	return "changes";
}

} // namespace

std::string version_name(std::int32_t version)
{
	unsigned char bytes[4];
	// The bytes are taken in little-endian order, so a version made of four letters reads as text,
	// as BSP2 does. Version 29 gives 1D 00 00 00, which is not printable, and comes out as the
	// number "29".
	store_le32s(bytes, version);
	const auto printable = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
	if (std::all_of(std::begin(bytes), std::end(bytes), printable))
		return std::string(std::begin(bytes), std::end(bytes));
	std::string name;
	append_number(name, version);
	return name;
}

json_map json_of(const std::string& file, const map_outcome& o)
{
	json_map j;
	j.file = file;
	if (o.in_package)
		j.entry = o.entry;
	if (o.version)
		j.version = version_name(*o.version);
	// A map gets either its checksums or its error, never both.
	if (o.checksummed)
		j.before = o.before;
	else
		j.error = error_message(o.failed);
	j.changes = o.changes;
	// Only the name of a note is passed on; its count of different names is left out.
	for (const collision_note& n : o.notes)
		j.notes.push_back(n.name);
	// The last line gives N where cleaning changes bytes.
	if (o.last == verdict::changes || o.read_whole)
		j.present = o.present;
	j.verdict = verdict_name(o.last);
	// A clean map has no prediction of its own, but cleaning changes nothing in it, so its
	// checksums now also serve as those after. They count only if the map was checksummed.
	if (o.predicted)
		j.after = o.after;
	else if (o.last == verdict::clean && o.checksummed)
		j.after = o.before;
	return j;
}

void check_json::map_checked(const map_outcome& o, const map_textures&)
{
	out_.write(json_map_line(json_of(file_, o)));
	out_.write("\n");
}

void write_file_line(writer& out, const json_file& file)
{
	out.write(json_file_line(file));
	out.write("\n");
}

void append_json_string(std::string& out, std::string_view bytes, bool utf8)
{
	static const char hex[] = "0123456789abcdef";
	out += '"';
	for (const char byte : bytes) {
		// Unsigned, because a negative char would pass the c < 0x20 test and give a negative index
		// into hex.
		const unsigned char c = static_cast<unsigned char>(byte);
		if (c == '"' || c == '\\') {
			out += '\\';
			out += byte;
		} else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
			out += "\\u00";
			out += hex[c >> 4];
			out += hex[c & 0xF];
		} else {
			out += byte;
		}
	}
	out += '"';
}

// Builds the object by hand in a fixed key order, with null for what is absent. It adds no line
// end; check_json::map_checked writes that.
std::string json_map_line(const json_map& map)
{
	std::string line = start_line("map", map.file);
	line += ",\"entry\":";
	append_optional_string(line, map.entry);
	line += ",\"version\":";
	append_optional_string(line, map.version);
	line += ',';
	append_checksum_fields(line, map.before);
	line += ",\"error\":";
	append_optional_string(line, map.error);
	line += ",\"changes\":[";
	for (std::size_t i = 0; i < map.changes.size(); i++) {
		// The comma goes before each element but the first, so an empty list comes out as [].
		if (i > 0)
			line += ',';
		line += "{\"from\":";
		append_json_string(line, map.changes[i].from);
		line += ",\"to\":";
		append_json_string(line, map.changes[i].to);
		line += '}';
	}
	line += "],\"notes\":[";
	for (std::size_t i = 0; i < map.notes.size(); i++) {
		if (i > 0)
			line += ',';
		append_json_string(line, map.notes[i]);
	}
	line += "],\"present\":";
	append_optional_number(line, map.present);
	line += ",\"verdict\":";
	append_json_string(line, map.verdict);
	line += ",\"after\":";
	// Without sums after cleaning the whole value is null, not an object with two null fields.
	if (map.after) {
		line += '{';
		append_checksum_fields(line, map.after);
		line += '}';
	} else {
		line += "null";
	}
	line += '}';
	return line;
}

std::string json_file_line(const json_file& file)
{
	std::string line = start_line("file", file.file);
	line += ",\"status\":";
	append_number(line, file.status);
	line += ",\"error\":";
	append_optional_string(line, file.error);
	line += '}';
	return line;
}

} // namespace mipcheck
