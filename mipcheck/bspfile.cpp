// The checker's map handler and its pre-pass over a package.
//
// What a map's last line says depends on what mipwash does to the whole
// file: a header written back over bytes that another map's line depends
// on, even a map listed before it, changes what that line must say. So
// before the first map of a package is printed, the pre-pass runs mipwash's
// part over every map without writing: each map read as mipwash reads it,
// through the writes of the maps before it, and each write kept. A map whose
// bytes any other map's write reaches is unknown, and so is every map after
// it; a write that reaches the package header or directory makes every map
// unknown.
#include "mipcheck/mipcheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "common/console.h"
#include "common/mapread.h"

namespace mipcheck {

namespace {

// What mipwash does to one map, as the pre-pass of a package or the handler
// of a lone map found it.
struct map_fate {
	bool unknown = false;    // the values after cleaning cannot be told
	bool wash_error = false; // mipwash reports an error for this map
	bool stopped = false;    // mipwash writes nothing more: an earlier map failed
	// The map as the pre-pass read it, for the handler, when no write fell
	// on what was read.
	bool read_kept = false;
	map_textures read;
};

// The fates of the maps of the package being walked, in walk order.
std::vector<map_fate> package_fates;
std::size_t next_fate = 0;

// Bytes [start, end) of the file.
struct span {
	std::int64_t start;
	std::int64_t end;
};

bool overlaps(std::int64_t a, std::int64_t a_end, std::int64_t b, std::int64_t b_end)
{
	return a < b_end && b < a_end;
}

// The read phase in mipview's flavour took the map in: a count of 0 refuses
// only mipwash's.
bool listed(const map_textures& m)
{
	return m.failed == read_step::none ||
	       (m.failed == read_step::headers_alloc && m.nummiptex == 0);
}

// True when each present header's write lands on that header's own 40
// bytes alone: inside the texture lump as declared, after its count and
// offset table, off the map header, and off every other present header
// that does not lie at the same position.
bool writes_fit(const map_textures& m, std::int32_t bspofs)
{
	const std::int64_t first = m.lumpstart + static_cast<std::int64_t>(NUMMIPTEX_SIZE) +
	                           static_cast<std::int64_t>(DATAOFS_SIZE) * m.nummiptex;
	const std::int64_t end = m.lumpstart + m.bspheader.lumps[LUMP_TEXTURES].filelen;
	const std::int64_t size = static_cast<std::int64_t>(MIPTEX_SIZE);
	std::vector<std::int64_t> at(static_cast<std::size_t>(m.present));
	for (std::int32_t k = 0; k < m.present; k++) {
		const std::int64_t p = m.position(k);
		if (p < first || p + size > end ||
		    overlaps(p, p + size, bspofs, bspofs + static_cast<std::int64_t>(DHEADER_SIZE)))
			return false;
		at[static_cast<std::size_t>(k)] = p;
	}
	std::sort(at.begin(), at.end());
	for (std::size_t k = 1; k < at.size(); k++)
		if (at[k] != at[k - 1] && at[k] - at[k - 1] < size)
			return false;
	return true;
}

// The header as mipwash writes it back.
void cleaned_header(const miptex_t& header, unsigned char (&out)[MIPTEX_SIZE])
{
	miptex_t tex = header;
	pad_name_field(tex.name);
	encode_miptex(tex, out);
}

// ---- the pre-pass --------------------------------------------------------------

struct recorded_write {
	std::int64_t pos;
	std::size_t owner; // the map's index in walk order
	unsigned char bytes[MIPTEX_SIZE];
};

// The file as mipwash finds it part way through its run: the stream's bytes
// with the writes so far laid over them, in the order they were made.
struct written_file {
	stream* base = nullptr;
	std::vector<recorded_write> writes;
	std::multimap<std::int64_t, std::size_t> by_position;
	bool touched = false; // a read since it was cleared fell on a write

	void add(const recorded_write& w)
	{
		by_position.emplace(w.pos, writes.size());
		writes.push_back(w);
	}
};

written_file& file_of(stream& s)
{
	return *static_cast<written_file*>(s.source);
}

bool written_seek(stream& s, std::int64_t pos)
{
	s.pos = pos;
	return true;
}

bool written_read(stream& s, void* buf, std::size_t n)
{
	written_file& f = file_of(s);
	if (!stream_seek(*f.base, s.pos) || !stream_read(*f.base, buf, n))
		return false;
	const std::int64_t start = s.pos;
	const std::int64_t end = start + static_cast<std::int64_t>(n);
	std::vector<std::size_t> hits;
	for (auto it = f.by_position.lower_bound(start - static_cast<std::int64_t>(MIPTEX_SIZE) + 1);
	     it != f.by_position.end() && it->first < end; ++it)
		hits.push_back(it->second);
	std::sort(hits.begin(), hits.end());
	for (const std::size_t i : hits) {
		const recorded_write& w = f.writes[i];
		const std::int64_t from = std::max(w.pos, start);
		const std::int64_t to = std::min(w.pos + static_cast<std::int64_t>(MIPTEX_SIZE), end);
		std::memcpy(static_cast<unsigned char*>(buf) + (from - start), w.bytes + (from - w.pos),
		            static_cast<std::size_t>(to - from));
	}
	f.touched = f.touched || !hits.empty();
	s.pos = end;
	return true;
}

bool written_write(stream&, const void*, std::size_t)
{
	return false;
}

bool written_close(stream& s)
{
	s.source = nullptr;
	return true;
}

std::int64_t written_size(stream& s)
{
	return stream_size(*file_of(s).base);
}

constexpr stream_ops written_ops = {written_seek, written_read, written_write, written_close,
                                    written_size};

// The bytes that the checker reads for a map, and on which the map's lines
// depend: its header, its lump head, its present texture headers and, when
// it is checksummed, lumps 1 to 14.
void read_spans(const map_textures& m, std::int32_t bspofs, bool hashed, std::vector<span>& out)
{
	out.push_back({bspofs, bspofs + static_cast<std::int64_t>(DHEADER_SIZE)});
	if (m.failed == read_step::header || m.failed == read_step::version)
		return;
	out.push_back({m.lumpstart, m.lumpstart + static_cast<std::int64_t>(NUMMIPTEX_SIZE)});
	if (m.failed == read_step::count || m.failed == read_step::offsets_alloc)
		return;
	out.push_back({m.lumpstart, m.lumpstart + static_cast<std::int64_t>(DATAOFS_SIZE) *
	                                              (static_cast<std::int64_t>(m.nummiptex) + 1)});
	if (!listed(m))
		return;
	for (std::int32_t k = 0; k < m.present; k++)
		out.push_back({m.position(k), m.position(k) + static_cast<std::int64_t>(MIPTEX_SIZE)});
	if (!hashed)
		return;
	for (int i = 1; i < HEADER_LUMPS; i++) {
		const lump_t& l = m.bspheader.lumps[i];
		if (l.filelen > 0)
			out.push_back({bspofs + static_cast<std::int64_t>(l.fileofs),
			               static_cast<std::int64_t>(bspofs) + l.fileofs + l.filelen});
	}
}

// Every write, by position, to tell which bytes another map's write reaches.
class write_index {
public:
	explicit write_index(const std::vector<recorded_write>& writes)
	{
		at_.reserve(writes.size());
		std::transform(writes.begin(), writes.end(), std::back_inserter(at_),
		               [](const recorded_write& w) { return entry{w.pos, w.owner}; });
		std::sort(at_.begin(), at_.end(),
		          [](const entry& a, const entry& b) { return a.pos < b.pos; });
		// other_[k]: the first index from k on whose owner differs from
		// that of k.
		other_.resize(at_.size());
		for (std::size_t k = at_.size(); k-- > 0;)
			other_[k] = k + 1 == at_.size() || at_[k + 1].owner != at_[k].owner ? k + 1
			                                                                    : other_[k + 1];
	}

	// True when a write of a map other than owner (any map, when owner is
	// none) falls on bytes [start, end).
	bool reached(std::int64_t start, std::int64_t end, std::size_t owner) const
	{
		const std::int64_t from = start - static_cast<std::int64_t>(MIPTEX_SIZE) + 1;
		const auto first = std::lower_bound(at_.begin(), at_.end(), from,
		                                    [](const entry& e, std::int64_t p) { return e.pos < p; });
		const std::size_t k = static_cast<std::size_t>(first - at_.begin());
		if (k == at_.size() || at_[k].pos >= end)
			return false;
		if (at_[k].owner != owner)
			return true;
		const std::size_t o = other_[k];
		return o < at_.size() && at_[o].pos < end;
	}

	static constexpr std::size_t none = static_cast<std::size_t>(-1);

private:
	struct entry {
		std::int64_t pos;
		std::size_t owner;
	};
	std::vector<entry> at_;
	std::vector<std::size_t> other_;
};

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

void begin_package(stream& data, const package_view& package)
{
	package_fates.clear();
	next_fate = 0;
	const std::int64_t filesize = stream_size(data);

	written_file file;
	file.base = &data;
	stream as_written;
	as_written.ops = &written_ops;
	as_written.source = &file;

	// The spans of map j: spans[span_start[j]] to spans[span_start[j + 1]].
	std::vector<span> spans;
	std::vector<std::size_t> span_start;
	std::vector<bool> read_through_write;
	bool gate_open = true; // mipwash writes until its first error
	for (std::int32_t i = 0; i < package.direntries; i++) {
		packfile_t entry;
		std::size_t name_length = 0;
		if (!package_map_entry(package, i, entry, name_length))
			continue;
		const map_place place{entry.filepos, true, entry.filelen};
		const std::size_t index = package_fates.size();
		map_fate fate;
		file.touched = false;
		map_textures m = read_map(as_written, place.bspofs, true);
		fate.wash_error = m.failed != read_step::none;
		fate.stopped = !gate_open && !fate.wash_error;
		const bool writes = gate_open && !fate.wash_error;
		gate_open = gate_open && !fate.wash_error;

		// An earlier map's write fell on what mipwash reads of this one.
		read_through_write.push_back(file.touched);
		span_start.push_back(spans.size());
		if (!file.touched) {
			fate.unknown = writes && !writes_fit(m, place.bspofs);
			const bool hashed = listed(m) &&
			                    check_extent(m.bspheader, place, filesize).fault == extent_fault::none;
			read_spans(m, place.bspofs, hashed, spans);
		}
		if (writes) {
			for (std::int32_t k = 0; k < m.present; k++) {
				recorded_write w;
				w.pos = m.position(k);
				w.owner = index;
				cleaned_header(m.headers[static_cast<std::size_t>(k)], w.bytes);
				file.add(w);
			}
		}
		if (!file.touched) {
			fate.read_kept = true;
			fate.read = std::move(m);
		}
		package_fates.push_back(std::move(fate));
	}
	span_start.push_back(spans.size());
	if (file.writes.empty())
		return; // nothing is written, so nothing is reached

	const write_index index(file.writes);
	const bool everything =
		index.reached(0, static_cast<std::int64_t>(PACKHEADER_SIZE), write_index::none) ||
		index.reached(package.dirofs, static_cast<std::int64_t>(package.dirofs) + package.dirlen,
		              write_index::none);
	std::size_t first_unknown = everything ? 0 : package_fates.size();
	for (std::size_t j = 0; j < first_unknown; j++) {
		bool reached = read_through_write[j];
		for (std::size_t k = span_start[j]; k < span_start[j + 1] && !reached; k++)
			reached = index.reached(spans[k].start, spans[k].end, j);
		if (reached)
			first_unknown = j;
	}
	for (std::size_t j = first_unknown; j < package_fates.size(); j++)
		package_fates[j].unknown = true;
}

void process_bspfile(stream& data, const map_place& place)
{
	map_fate fate;
	map_textures m;
	if (place.in_package) {
		// The pre-pass has seen every map that the walk hands over.
		if (next_fate < package_fates.size())
			fate = std::move(package_fates[next_fate++]);
		else
			fate.unknown = true;
	}
	if (fate.read_kept) {
		// Read by the pre-pass as mipwash reads it: a count of 0, which
		// only mipwash refuses, is no failure here.
		m = std::move(fate.read);
		if (listed(m))
			m.failed = read_step::none;
	} else {
		m = read_map(data, place.bspofs, flavour.empty_allocation_fails);
	}
	const bool read_whole = m.failed == read_step::none;
	if (!place.in_package) {
		// A lone map: nothing but its own writes reaches it.
		fate.wash_error = !read_whole || m.nummiptex == 0;
		fate.unknown = !fate.wash_error && !writes_fit(m, place.bspofs);
	}

	map_outcome o;
	o.present = read_whole ? m.present : 0;
	std::string changes;
	std::vector<name_patch> patches;
	if (fate.unknown) {
		o.last = verdict::unknown;
	} else if (fate.wash_error) {
		o.last = verdict::wash_error;
	} else if (fate.stopped) {
		o.last = verdict::stopped;
	} else {
		for (std::int32_t k = 0; k < m.present; k++) {
			const miptex_t& tex = m.headers[static_cast<std::size_t>(k)];
			const std::string line = change_line(tex.name);
			if (line.empty())
				continue;
			changes += line;
			o.changed++;
			name_patch p;
			p.pos = m.position(k);
			std::memcpy(p.name, tex.name, MIPTEX_NAME_SIZE);
			pad_name_field(p.name);
			patches.push_back(p);
		}
		o.last = o.changed == 0 ? verdict::clean : verdict::changes;
	}

	std::string first;
	if (!read_whole) {
		first = std::string("Error: ") + read_step_text(m.failed);
	} else {
		extent_check check = check_extent(m.bspheader, place, stream_size(data));
		if (check.fault == extent_fault::none) {
			std::sort(patches.begin(), patches.end(),
			          [](const name_patch& a, const name_patch& b) { return a.pos < b.pos; });
			check = hash_lumps(data, place.bspofs, m.bspheader, patches, o.before,
			                   o.last == verdict::changes ? &o.after : nullptr);
		}
		if (check.fault == extent_fault::none) {
			o.checksummed = true;
			char line[64];
			std::snprintf(line, sizeof line, "checksums %ld %ld\n", static_cast<long>(o.before.checksum),
			              static_cast<long>(o.before.checksum2));
			first = line;
		} else {
			first = "Error: " + extent_text(check) + "\n";
		}
	}

	o.predicted = o.last == verdict::changes && o.checksummed;
	const std::string last = last_line(o);
	out_write(first.data(), first.size());
	out_write(changes.data(), changes.size());
	out_write(last.data(), last.size());
	record_map(o);
}

} // namespace mipcheck
