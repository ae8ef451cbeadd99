// The property and the reader of the checker's report. The fuzz target
// calls check() after every input that tells anything: its comparisons are
// kept out of the coverage that guides the fuzzer, as they would only slow
// it down.
#include "prediction.h"

#include <charconv>
#include <string_view>

namespace prediction {

namespace {

#if defined(__clang__)
#define PREDICTION_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define PREDICTION_UNTRACED
#endif

std::string sums(const mipcheck::checksums& c)
{
	return std::to_string(c.checksum) + " " + std::to_string(c.checksum2);
}

// A decimal 32-bit number at the front of s, which it leaves after it.
bool number(std::string_view& s, std::int32_t& v)
{
	// from_chars takes a minus sign but no plus sign or leading blank, and a value outside 32 bits
	// is an error, so "4294967295" is refused rather than wrapped.
	const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
	if (err != std::errc() || end == s.data())
		return false;
	s.remove_prefix(static_cast<std::size_t>(end - s.data()));
	return true;
}

bool take(std::string_view& s, std::string_view word)
{
	// substr stops at the end of s, so a text shorter than the word compares unequal; s moves on
	// only after a full match.
	if (s.substr(0, word.size()) != word)
		return false;
	s.remove_prefix(word.size());
	return true;
}

// "A B" at the front of s.
bool pair(std::string_view& s, mipcheck::checksums& c)
{
	// A failure part way leaves s shortened and c perhaps half filled, so callers use neither
	// unless this returns true.
	return number(s, c.checksum) && take(s, " ") && number(s, c.checksum2);
}

// A line that ends in "checksums A B" after its start or a blank: a map's
// first line, alone or after the package's "Found map" prefix.
bool first_line(std::string_view line, mipcheck::checksums& c)
{
	static constexpr std::string_view word = "checksums ";
	// Searches from the right for the last usable place. The test for 0 ends the loop: at - 1
	// would wrap to npos and start the search again from the end.
	for (std::size_t at = line.rfind(word); at != std::string_view::npos;
	     at = at == 0 ? std::string_view::npos : line.rfind(word, at - 1)) {
		if (at != 0 && line[at - 1] != ' ')
			continue;
		std::string_view rest = line.substr(at + word.size());
		if (pair(rest, c) && rest.empty())
			return true;
	}
	return false;
}

// "K of N texture headers change" at the front of s.
bool counts(std::string_view& s, mipcheck::map_outcome& o)
{
	return number(s, o.changed) && take(s, " of ") && number(s, o.present) &&
	       take(s, " texture headers change");
}

// A map's last line into o; false for any other line.
bool last_line(std::string_view line, mipcheck::map_outcome& o)
{
	using mipcheck::verdict;
	// These lines must match whole and carry no numbers, so only the verdict is set.
	const struct {
		std::string_view text;
		verdict v;
	} fixed[] = {
		{"after cleaning: unknown, records overlap", verdict::unknown},
		{"not cleaned: mipwash reports an error for this map", verdict::wash_error},
		{"not cleaned: mipwash stops at an earlier error", verdict::stopped},
		{"clean: cleaning changes nothing", verdict::clean},
	};
	for (const auto& f : fixed)
		if (line == f.text) {
			o.last = f.v;
			return true;
		}
	std::string_view s = line;
	if (!take(s, "after cleaning: "))
		return false;
	// Parsed into a local outcome first: a line that fails half way must leave o as it was, since
	// read_report goes on to the next line with the same object.
	mipcheck::map_outcome c;
	c.last = verdict::changes;
	if (take(s, "checksums ")) {
		// "after cleaning: checksums 5 -7 (2 of 6 texture headers change)" gives after 5 and -7,
		// changed 2 and present 6. Without the checksums and brackets, the branch below reads the
		// counts and predicted stays false.
		c.predicted = pair(s, c.after) && take(s, " (") && counts(s, c) && take(s, ")");
		if (!c.predicted)
			return false;
	} else if (!counts(s, c)) {
		return false;
	}
	if (!s.empty())
		return false;
	// Copied field by field, because o already holds checksummed and before from the map's first
	// line, which c lacks.
	o.last = c.last;
	o.predicted = c.predicted;
	o.after = c.after;
	o.changed = c.changed;
	o.present = c.present;
	return true;
}

} // namespace

PREDICTION_UNTRACED bool told(const mipcheck::map_outcome& o)
{
	// A clean map's told checksums are its present ones, so they must have been read.
	return o.predicted || (o.last == mipcheck::verdict::clean && o.checksummed);
}

PREDICTION_UNTRACED int told_maps(const mipcheck::run_result& check)
{
	int n = 0;
	for (const mipcheck::map_outcome& o : check.maps)
		n += told(o) ? 1 : 0;
	return n;
}

PREDICTION_UNTRACED bool tells(const mipcheck::run_result& check)
{
	return check.status == 0 || check.status == 1 || told_maps(check) > 0;
}

PREDICTION_UNTRACED std::string check(const mipcheck::run_result& before, const cleaning& wash,
                                      const mipcheck::run_result& after)
{
	std::string wrong;
	for (std::size_t i = 0; i < before.maps.size(); i++) {
		// Maps are paired by their place in the two reports, so a told map at index 2 is held
		// against index 2 after cleaning.
		const mipcheck::map_outcome& o = before.maps[i];
		if (!told(o))
			continue;
		const mipcheck::checksums& want = o.predicted ? o.after : o.before;
		const std::string map = "map " + std::to_string(i) + ": told checksums " + sums(want);
		if (i >= after.maps.size())
			wrong += map + ", but after cleaning the check has no such map\n";
		else if (!after.maps[i].checksummed)
			wrong += map + ", but after cleaning it is not checksummed\n";
		else if (!(after.maps[i].before == want))
			wrong += map + ", but after cleaning it checks " + sums(after.maps[i].before) + "\n";
	}
	// With any other status only the told maps above are promises; the rest holds for a file
	// checked whole.
	if (before.status != 0 && before.status != 1)
		return wrong;
	const std::string whole = "checked " + std::to_string(before.status) + " before cleaning, ";
	if (wash.status != 0)
		wrong += whole + "but mipwash ended with status " + std::to_string(wash.status) + "\n";
	if (after.status != 0)
		wrong += whole + "but " + std::to_string(after.status) + " after it\n";
	if (after.maps.size() != before.maps.size())
		wrong += whole + "with " + std::to_string(before.maps.size()) + " maps, but with " +
		         std::to_string(after.maps.size()) + " after cleaning\n";
	// Status 1 requires changed bytes and status 0 unchanged ones; either mismatch is reported.
	if (wash.changed != (before.status == 1))
		wrong += whole + (wash.changed ? "but cleaning changed the file\n"
		                               : "but cleaning left the file as it was\n");
	return wrong;
}

mipcheck::run_result read_report(const std::string& out, int status)
{
	mipcheck::run_result r;
	r.status = status;
	mipcheck::map_outcome current;
	std::string_view rest = out;
	while (!rest.empty()) {
		const std::size_t nl = rest.find('\n');
		std::string_view line = rest.substr(0, nl);
		// A last line without a newline is taken whole, and dropping all that is left then ends
		// the loop.
		rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
		if (!line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		mipcheck::checksums c;
		// A map is added only at its last line. One whose first line gave no checksums is still
		// added, with checksummed false, while checksums that no last line follows add nothing.
		if (last_line(line, current)) {
			r.maps.push_back(current);
			// Without this reset the next map would inherit these checksums if its own first line
			// gave none.
			current = {};
		} else if (first_line(line, c)) {
			current.checksummed = true;
			current.before = c;
		}
	}
	return r;
}

bool printed_alike(const mipcheck::map_outcome& a, const mipcheck::map_outcome& b)
{
	using mipcheck::verdict;
	if (a.checksummed != b.checksummed || (a.checksummed && !(a.before == b.before)) ||
	    a.last != b.last)
		return false;
	// The other verdicts print neither counts nor checksums after cleaning, so differences there
	// do not show in the text.
	if (a.last != verdict::changes)
		return true;
	return a.changed == b.changed && a.present == b.present && a.predicted == b.predicted &&
	       (!a.predicted || a.after == b.after);
}

} // namespace prediction
