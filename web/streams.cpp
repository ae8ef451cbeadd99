// The page's streams: the worker's file through its reader, with a small
// block cache in front (the tools read many records of 4 to 40 bytes, and
// each call of the reader is a FileReaderSync in the worker), and the
// overlay of the cleaner's writes.
#include "web/streams.h"

#include "web/memory.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <iterator>

// Copies up to length bytes at pos of the worker's file into buf; returns
// the count (short at the end of the file), or -1 when the reader fails.
// Positions are doubles: exact up to 2^53, far beyond any file.
EM_JS(int, miptools_js_read, (double pos, int length, unsigned char* buf), {
	try {
		var bytes = Module['miptoolsReadAt'](pos, length);
		if (!bytes || bytes.length > length)
			return -1;
		HEAPU8.set(bytes, buf);
		return bytes.length;
	} catch (e) {
		return -1;
	}
});

// Which file the worker holds: a number that changes when the worker is
// given another file, or -1 when it cannot tell (then nothing read is kept
// from one call to the next).
EM_JS(double, miptools_js_file_id, (), {
	try {
		var n = Module['miptoolsFileId'] ? Module['miptoolsFileId']() : -1;
		return typeof n === 'number' ? n : -1;
	} catch (e) {
		return -1;
	}
});

// The file's length, or -1 when the worker cannot tell.
EM_JS(double, miptools_js_size, (), {
	try {
		var n = Module['miptoolsSize']();
		return typeof n === 'number' && n >= 0 ? n : -1;
	} catch (e) {
		return -1;
	}
});

namespace web {

namespace {

// No call of the reader asks for more than this, so that the worker never
// holds more than one piece of a large record besides the heap's copy.
constexpr std::size_t READ_PIECE = 1 << 20;
// The cached block: reads of up to this size are served from one aligned
// block of the file read whole.
constexpr std::size_t BLOCK_SIZE = 1 << 16;

// The one block of the file last read; a new open forgets it, since the
// worker may have been handed another file since.
struct block_cache {
	std::int64_t start = -1;
	std::size_t length = 0; // less than BLOCK_SIZE at the end of the file
	unsigned char bytes[BLOCK_SIZE];
};
block_cache cache;

// The small records read (headers, counts, offset tables), kept byte for
// byte while the worker holds the same file: the tools read them again
// (mipcheck's plan, then its map, mipview's list, mipwash, the changed
// bytes against the original), and each read that the worker serves costs
// a block of the file. Bounded: past RECORDS_LIMIT bytes none is added.
constexpr std::size_t RECORD_MAX = 4096;
constexpr std::size_t RECORDS_LIMIT = 64 << 20;
struct record_cache {
	double file = -1;
	std::size_t bytes = 0;
	std::map<std::int64_t, std::vector<unsigned char>> records;
};
record_cache kept;

// Forgets the records when the worker holds another file (or cannot say).
void check_file()
{
	const double id = miptools_js_file_id();
	if (id < 0 || id != kept.file) {
		kept.records.clear();
		kept.bytes = 0;
	}
	kept.file = id;
}

// Copies n bytes at pos from a kept record that holds them all.
bool from_records(std::int64_t pos, unsigned char* buf, std::size_t n)
{
	auto it = kept.records.upper_bound(pos);
	if (it == kept.records.begin())
		return false;
	--it;
	const std::int64_t end = it->first + static_cast<std::int64_t>(it->second.size());
	if (pos + static_cast<std::int64_t>(n) > end)
		return false;
	std::memcpy(buf, it->second.data() + (pos - it->first), n);
	return true;
}

// Keeps a record read whole, unless the bound is reached or the heap
// refuses it (the run goes on without it).
struct record_keeping {
	std::int64_t pos;
	const unsigned char* buf;
	std::size_t n;
};

void keep(void* arg)
{
	const record_keeping& r = *static_cast<record_keeping*>(arg);
	std::vector<unsigned char>& slot = kept.records[r.pos];
	const std::size_t before = slot.size();
	slot.assign(r.buf, r.buf + r.n);
	kept.bytes += slot.size() - before;
}

void keep_record(std::int64_t pos, const unsigned char* buf, std::size_t n)
{
	if (kept.bytes + n > RECORDS_LIMIT)
		return;
	const auto it = kept.records.find(pos);
	if (it != kept.records.end() && it->second.size() >= n)
		return;
	record_keeping r{pos, buf, n};
	(void)web::run_guarded(keep, &r);
}

// Reads up to n bytes at pos straight from the worker, in pieces; returns
// how many were read before the end of the file, or -1 on a failure.
std::int64_t read_direct(std::int64_t pos, unsigned char* buf, std::size_t n)
{
	std::size_t done = 0;
	while (done < n) {
		const std::size_t piece = std::min(n - done, READ_PIECE);
		const int got = miptools_js_read(static_cast<double>(pos) + static_cast<double>(done),
		                                 static_cast<int>(piece), buf + done);
		if (got < 0)
			return -1;
		done += static_cast<std::size_t>(got);
		if (static_cast<std::size_t>(got) < piece)
			break;
	}
	return static_cast<std::int64_t>(done);
}

std::int64_t read_cached(std::int64_t pos, unsigned char* buf, std::size_t n);

// Reads up to n bytes at pos; returns the count before the end of the file,
// or -1 on a failure.
std::int64_t read_some(std::int64_t pos, unsigned char* buf, std::size_t n)
{
	if (n > BLOCK_SIZE / 2)
		return read_direct(pos, buf, n);
	if (n <= RECORD_MAX && from_records(pos, buf, n))
		return static_cast<std::int64_t>(n);
	const std::int64_t got = read_cached(pos, buf, n);
	if (n <= RECORD_MAX && got == static_cast<std::int64_t>(n))
		keep_record(pos, buf, n);
	return got;
}

// The same through the one cached block of the file.
std::int64_t read_cached(std::int64_t pos, unsigned char* buf, std::size_t n)
{
	std::size_t done = 0;
	while (done < n) {
		const std::int64_t at = pos + static_cast<std::int64_t>(done);
		const std::int64_t start = at - at % static_cast<std::int64_t>(BLOCK_SIZE);
		if (cache.start != start) {
			cache.start = -1;
			const std::int64_t got = read_direct(start, cache.bytes, BLOCK_SIZE);
			if (got < 0)
				return -1;
			cache.start = start;
			cache.length = static_cast<std::size_t>(got);
		}
		const std::size_t offset = static_cast<std::size_t>(at - start);
		if (offset >= cache.length)
			break; // the end of the file
		const std::size_t k = std::min(n - done, cache.length - offset);
		std::memcpy(buf + done, cache.bytes + offset, k);
		done += k;
		if (cache.length < BLOCK_SIZE && offset + k == cache.length)
			break;
	}
	return static_cast<std::int64_t>(done);
}

bool page_read_at(stream&, std::int64_t pos, void* buf, std::size_t n)
{
	return read_some(pos, static_cast<unsigned char*>(buf), n) == static_cast<std::int64_t>(n);
}

bool page_write_at(stream&, std::int64_t, const void*, std::size_t)
{
	return false;
}

bool page_close(stream&)
{
	return true;
}

std::int64_t page_size(stream&)
{
	const double n = miptools_js_size();
	return n < 0 ? -1 : static_cast<std::int64_t>(n);
}

constexpr stream_ops page_ops = {page_read_at, page_write_at, page_close, page_size};

using runs = std::map<std::int64_t, std::vector<unsigned char>>;

runs& runs_of(stream& s)
{
	return *static_cast<runs*>(s.handle.object);
}

// The first run that may hold bytes from pos on.
runs::iterator first_run(runs& r, std::int64_t pos)
{
	auto it = r.upper_bound(pos);
	if (it != r.begin()) {
		const auto before = std::prev(it);
		if (before->first + static_cast<std::int64_t>(before->second.size()) > pos)
			return before;
	}
	return it;
}

bool overlay_read_at(stream& s, std::int64_t pos, void* buf, std::size_t n)
{
	unsigned char* out = static_cast<unsigned char*>(buf);
	if (read_some(pos, out, n) != static_cast<std::int64_t>(n))
		return false;
	runs& r = runs_of(s);
	const std::int64_t end = pos + static_cast<std::int64_t>(n);
	for (auto it = first_run(r, pos); it != r.end() && it->first < end; ++it) {
		const std::int64_t from = std::max(pos, it->first);
		const std::int64_t to = std::min(end, it->first + static_cast<std::int64_t>(it->second.size()));
		std::memcpy(out + (from - pos), it->second.data() + (from - it->first),
		            static_cast<std::size_t>(to - from));
	}
	return true;
}

// Lays the bytes over the runs already written where they overlap, and
// makes new runs of the rest; runs are not joined, so that no write copies
// more than its own bytes.
bool overlay_write_at(stream& s, std::int64_t pos, const void* buf, std::size_t n)
{
	const unsigned char* in = static_cast<const unsigned char*>(buf);
	runs& r = runs_of(s);
	const std::int64_t end = pos + static_cast<std::int64_t>(n);
	std::int64_t at = pos;
	auto it = first_run(r, pos);
	while (at < end) {
		if (it != r.end() && it->first <= at) {
			const std::int64_t to =
				std::min(end, it->first + static_cast<std::int64_t>(it->second.size()));
			std::memcpy(it->second.data() + (at - it->first), in + (at - pos),
			            static_cast<std::size_t>(to - at));
			at = to;
			++it;
		} else {
			const std::int64_t to = it != r.end() ? std::min(end, it->first) : end;
			r.emplace_hint(it, at, std::vector<unsigned char>(in + (at - pos), in + (to - pos)));
			at = to;
		}
	}
	return true;
}

constexpr stream_ops overlay_ops = {overlay_read_at, overlay_write_at, page_close, page_size};

// A stream over the page's file by ops, whose record cache starts empty.
void open_over_file(stream& s, const stream_ops& ops, void* object = nullptr)
{
	cache.start = -1;
	check_file();
	s = stream{};
	s.ops = &ops;
	s.handle.object = object;
}

} // namespace

void open_page_file(stream& s)
{
	open_over_file(s, page_ops);
}

open_result page_files::open(stream& s, const char*, open_mode) const
{
	open_page_file(s);
	return open_result::ok;
}

open_result overlay_files::open(stream& s, const char*, open_mode) const
{
	open_over_file(s, overlay_ops, &written);
	return open_result::ok;
}

bool overlay_files::changes(std::vector<segment>& out) const
{
	out.clear();
	std::vector<unsigned char> original;
	for (const auto& [pos, bytes] : written) {
		original.assign(bytes.size(), 0);
		const std::int64_t got = read_some(pos, original.data(), bytes.size());
		if (got < 0)
			return false;
		for (std::size_t i = 0; i < bytes.size(); i++) {
			// Bytes beyond the end of the file are new, so they differ.
			if (static_cast<std::int64_t>(i) < got && bytes[i] == original[i])
				continue;
			const std::int64_t at = pos + static_cast<std::int64_t>(i);
			if (out.empty() || out.back().pos + static_cast<std::int64_t>(out.back().bytes.size()) != at)
				out.push_back({at, {}});
			out.back().bytes.push_back(bytes[i]);
		}
	}
	return true;
}

} // namespace web
