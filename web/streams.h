// The streams of the page's module: the worker's file, read through the
// worker's reader (Module.miptoolsReadAt and Module.miptoolsSize) in bounded
// pieces, and the same file with the cleaner's writes laid over it by the
// checker's overlay (mipcheck/overlay.h) instead of made, from which the
// changed bytes are taken. The worker holds one file at a time; every stream
// reads that one. Each opener lives for one exported call, so nothing read
// is kept from one call to the next.
#ifndef MIPTOOLS_WEB_STREAMS_H
#define MIPTOOLS_WEB_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/dispatch.h"
#include "common/stream.h"
#include "mipcheck/overlay.h"

namespace web {

// The worker's file as one call reads it: small records come from one block
// of the file read whole, since each call of the reader is a FileReaderSync
// or a copy out of the worker's blocks, and a map's records lie together.
class page_reader {
public:
	// Reads up to n bytes at pos; the count (short at the end of the file),
	// or -1 when the reader fails.
	std::int64_t read(std::int64_t pos, unsigned char* buf, std::size_t n);

private:
	static constexpr std::size_t BLOCK_SIZE = 1 << 16;
	std::int64_t start_ = -1;
	std::size_t length_ = 0; // less than BLOCK_SIZE at the end of the file
	std::unique_ptr<unsigned char[]> block_;
};

// The worker's file for a read-only run: every open gives a stream over it,
// whatever the path, which only names it (and decides map or package by its
// extension).
class page_files final : public file_opener {
public:
	open_result open(stream& s, const char* path, open_mode mode) const override;

	// A stream over the file outside a run (the palette's look at a package).
	void open_stream(stream& s) const;

private:
	mutable page_reader reader_;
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

private:
	page_files files_;
	stream base_;
	mipcheck::written_file written_;
	std::vector<std::int64_t> positions_; // of every write, in the order made
	bool pending_ = false;                // writes not yet laid over reads
};

} // namespace web

#endif
