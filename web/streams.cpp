// The page's streams: the worker's file through its reader, and the
// cleaner's writes laid over it in memory. Each record is one call of the
// reader, which serves it out of the blocks that the worker keeps: the
// module keeps nothing of the file itself.
#include "web/streams.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "common/records.h"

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

// Reads up to n bytes at pos straight from the worker, in pieces.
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

bool page_read_at(stream&, std::int64_t pos, void* buf, std::size_t n)
{
	return read_direct(pos, static_cast<unsigned char*>(buf), n) == static_cast<std::int64_t>(n);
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

written_page& written_of(stream& s)
{
	return *static_cast<written_page*>(s.handle.object);
}

bool written_read_at(stream& s, std::int64_t pos, void* buf, std::size_t n)
{
	return written_of(s).read_at(pos, buf, n);
}

bool written_write_at(stream& s, std::int64_t pos, const void* buf, std::size_t n)
{
	return written_of(s).write_at(pos, buf, n);
}

std::int64_t written_size(stream& s)
{
	return written_of(s).size();
}

constexpr stream_ops written_ops = {written_read_at, written_write_at, page_close, written_size};

bool base_read_at(stream& s, std::int64_t pos, void* buf, std::size_t n)
{
	return written_of(s).read_base(pos, buf, n);
}

constexpr stream_ops base_ops = {base_read_at, page_write_at, page_close, page_size};

} // namespace

void page_files::open_stream(stream& s) const
{
	s = stream{};
	s.ops = &page_ops;
}

open_result page_files::open(stream& s, const char*, open_mode) const
{
	open_stream(s);
	return open_result::ok;
}

written_page::written_page() : written_(base_)
{
	base_.ops = &base_ops;
	base_.handle.object = this;
}

bool written_page::read_base(std::int64_t pos, void* buf, std::size_t n)
{
	if (pos == last_pos_ && n == last_length_) {
		std::memcpy(buf, last_, n);
		return true;
	}
	if (read_direct(pos, static_cast<unsigned char*>(buf), n) != static_cast<std::int64_t>(n))
		return false;
	if (n <= sizeof last_) {
		std::memcpy(last_, buf, n);
		last_pos_ = pos;
		last_length_ = n;
	}
	return true;
}

open_result written_page::open(stream& s, const char*, open_mode) const
{
	s = stream{};
	s.ops = &written_ops;
	// The stream changes what this opener holds, as a file's stream changes
	// the file and not the way it was opened.
	s.handle.object = const_cast<written_page*>(this);
	return open_result::ok;
}

bool written_page::read_at(std::int64_t pos, void* buf, std::size_t n)
{
	// The cleaner reads all of a map before it writes, so its writes are
	// taken in when the next map is read.
	if (pending_) {
		written_.commit();
		pending_ = false;
	}
	return written_.read_at(pos, static_cast<unsigned char*>(buf), n);
}

bool written_page::write_at(std::int64_t pos, const void* buf, std::size_t n)
{
	if (n != MIPTEX_SIZE)
		return false; // the cleaner writes whole texture headers only
	header_write w;
	w.pos = pos;
	std::memcpy(w.bytes, buf, MIPTEX_SIZE);
	written_.add(w, 0);
	positions_.push_back(pos);
	pending_ = true;
	return true;
}

bool written_page::changes(std::vector<segment>& out)
{
	out.clear();
	if (pending_) {
		written_.commit();
		pending_ = false;
	}
	std::vector<std::int64_t> at = positions_;
	std::sort(at.begin(), at.end());
	at.erase(std::unique(at.begin(), at.end()), at.end());
	const std::int64_t size = static_cast<std::int64_t>(MIPTEX_SIZE);
	std::vector<unsigned char> now;
	std::vector<unsigned char> before;
	std::size_t i = 0;
	while (i < at.size()) {
		// The bytes of the writes that overlap or touch this one.
		const std::int64_t start = at[i];
		std::int64_t end = start + size;
		for (i++; i < at.size() && at[i] <= end; i++)
			end = std::max(end, at[i] + size);
		const std::size_t n = static_cast<std::size_t>(end - start);
		now.resize(n);
		before.resize(n);
		if (!stream_read_at(base_, start, before.data(), n) || !written_.read_at(start, now.data(), n))
			return false;
		for (std::size_t k = 0; k < n; k++) {
			if (now[k] == before[k])
				continue;
			const std::int64_t p = start + static_cast<std::int64_t>(k);
			if (out.empty() || out.back().pos + static_cast<std::int64_t>(out.back().bytes.size()) != p)
				out.push_back({p, {}});
			out.back().bytes.push_back(now[k]);
		}
	}
	return true;
}

} // namespace web
