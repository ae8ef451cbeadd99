// The streams of the page's module: the worker's file, read through the
// worker's reader (Module.miptoolsReadAt and Module.miptoolsSize) in bounded
// pieces, and the same file with the cleaner's writes laid over it by the
// checker's overlay (mipcheck/overlay.h) instead of made, from which the
// changed bytes are taken. The worker holds one file at a time; every stream
// reads that one, and keeps nothing of it: the worker keeps the file's
// blocks.
#ifndef MIPTOOLS_WEB_STREAMS_H
#define MIPTOOLS_WEB_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/dispatch.h"
#include "common/records.h"
#include "common/stream.h"
#include "mipcheck/overlay.h"

namespace web {

// The worker's file for a read-only run: every open gives a stream over it,
// whatever the path, which only names it (and decides map or package by its
// extension).
class page_files final : public file_opener {
public:
	open_result open(stream& s, const char* path, open_mode mode) const override;

	// A stream over the file outside a run (the palette's look at a package).
	void open_stream(stream& s) const;
};

// One run of bytes that differ from the file.
struct segment {
	std::int64_t pos = 0;
	std::vector<unsigned char> bytes;
};

// The worker's file with the writes of a run laid over it: the stream that
// it opens takes the cleaner's header writes (read-write opens too) and
// reads the file as written so far; its close always succeeds. Memory grows
// with the headers written, not with the file.
class written_page final : public file_opener {
public:
	written_page();
	written_page(const written_page&) = delete;
	written_page& operator=(const written_page&) = delete;

	open_result open(stream& s, const char* path, open_mode mode) const override;

	// The bytes that differ from the file after every write, as sorted runs
	// that neither overlap nor touch. False when the file could not be read.
	bool changes(std::vector<segment>& out);

	// The stream's operations reach the overlay through these.
	bool read_at(std::int64_t pos, void* buf, std::size_t n);
	bool write_at(std::int64_t pos, const void* buf, std::size_t n);
	std::int64_t size() { return stream_size(base_); }
	// The file under the overlay: the last record read is read again from
	// memory, since each changed header is read twice in a row, as it was
	// and as written.
	bool read_base(std::int64_t pos, void* buf, std::size_t n);

private:
	stream base_;
	mipcheck::file_overlay written_;
	std::int64_t last_pos_ = -1;
	std::size_t last_length_ = 0;
	unsigned char last_[MIPTEX_SIZE] = {};
	std::vector<std::int64_t> positions_; // of every write, in the order made
	bool pending_ = false;                // writes not yet laid over reads
};

} // namespace web

#endif
