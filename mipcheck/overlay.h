// The file as mipwash leaves it part way through its run: the stream's bytes
// with the headers written so far laid over them, in the order they were
// written, read through a stream of its own; and the one index of those
// writes, by position, that also tells which bytes another map's write
// reaches.
#ifndef MIPTOOLS_MIPCHECK_OVERLAY_H
#define MIPTOOLS_MIPCHECK_OVERLAY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/cleaning.h"
#include "common/stream.h"

namespace mipcheck {

class file_overlay {
public:
	explicit file_overlay(stream& base);

	// A stream that reads this file; it refuses writes.
	stream& as_stream() { return stream_; }

	// Adds the write of map owner (its index in the walk's order). Writes
	// are laid over reads from the next map on: commit() takes them in.
	void add(const header_write& w, std::size_t owner);
	void commit();
	bool empty() const { return writes_.empty(); }

	// True when a read since the last clear_touched fell on a write.
	bool touched() const { return touched_; }
	void clear_touched() { touched_ = false; }

	// True when a write of a map other than owner (of any map, when owner is
	// `nobody`) falls on bytes [start, end).
	bool reached(std::int64_t start, std::int64_t end, std::size_t owner) const;
	static constexpr std::size_t nobody = static_cast<std::size_t>(-1);

	// The file's length, which the writes never change.
	std::int64_t size() { return stream_size(base_); }

	// Reads n bytes at pos of the file as written so far.
	bool read_at(std::int64_t pos, unsigned char* buf, std::size_t n);

private:
	struct entry {
		std::int64_t pos;
		std::size_t order; // the write's place in the order of writing
		std::size_t owner;
		unsigned char bytes[MIPTEX_SIZE];
	};
	// The first entry that may fall on bytes from start on.
	std::vector<entry>::const_iterator first_reaching(std::int64_t start) const;

	stream& base_;
	stream stream_;
	std::vector<entry> writes_; // sorted by position, then order, up to committed_
	std::size_t committed_ = 0;
	bool touched_ = false;
};

} // namespace mipcheck

#endif
