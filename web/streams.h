// The streams of the page's module: the dropped file, read through the
// worker's reader in bounded pieces (Module.miptoolsReadAt and
// Module.miptoolsSize), and the same file with the cleaner's writes kept in
// memory over it instead of written, from which the changed bytes are
// taken. The worker holds one file at a time; every stream reads that one.
#ifndef MIPTOOLS_WEB_STREAMS_H
#define MIPTOOLS_WEB_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "common/dispatch.h"
#include "common/stream.h"

namespace web {

// Opens the worker's file read-only, whatever the path: the path only names
// it (and decides map or package by its extension).
void open_page_file(stream& s);

// The worker's file, for a run of a read-only tool.
class page_files final : public file_opener {
public:
	open_result open(stream& s, const char* path, open_mode mode) const override;
};

// One run of bytes that differ from the file.
struct segment {
	std::int64_t pos = 0;
	std::vector<unsigned char> bytes;
};

// The worker's file with the writes of a run laid over it in memory. The
// stream it opens takes writes (read-write opens too) and reads the bytes
// as written so far; its close always succeeds. Memory grows with the
// bytes written, not with the file.
class overlay_files final : public file_opener {
public:
	open_result open(stream& s, const char* path, open_mode mode) const override;

	// The bytes that differ from the file after every write, as sorted runs
	// that neither overlap nor touch. False when the file could not be read.
	bool changes(std::vector<segment>& out) const;

	// Writes are kept as runs that never overlap, keyed by their first byte.
	// Mutable: a run's writes are what it does to the file, not to the set.
	mutable std::map<std::int64_t, std::vector<unsigned char>> written;
};

} // namespace web

#endif
