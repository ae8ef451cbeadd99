// The positioned file stream that every record transfer of both tools goes
// through. On POSIX systems each record moves with one positioned system
// call (stream_posix.cpp); on Windows, or when configured so, a stdio stream
// stands behind it (stream_stdio.cpp). The build links exactly one of them.
#ifndef MIPTOOLS_COMMON_STREAM_H
#define MIPTOOLS_COMMON_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// An open file with a position of its own. Both handles are always declared,
// so that every file sees one layout whichever back end is linked; each back
// end uses its own.
struct stream {
	int fd = -1;               // the descriptor back end's file
	std::FILE* file = nullptr; // the stdio back end's file
	std::int64_t pos = 0;
	bool written = false; // a write was attempted, so the close must be checked
};

enum class open_mode { read, read_write };
enum class open_result { ok, denied, not_found };

// Opens an existing file in binary mode; never creates or truncates it.
// "denied" covers refused access, directories and sharing conflicts.
open_result stream_open(stream& s, const char* path, open_mode mode);

// Seeks to pos, counted from the start of the file, and verifies that the
// stream reports that position afterwards. A negative position fails.
bool stream_seek(stream& s, std::int64_t pos);

// Moves one whole record at the current position. Either counts as done
// only if all n bytes moved; a transfer of 0 bytes never counts as done.
bool stream_read(stream& s, void* buf, std::size_t n);
bool stream_write(stream& s, const void* buf, std::size_t n);

// Closes the stream. Returns false only if data had been written and the
// system reported a failure while finishing it.
bool stream_close(stream& s);

#endif
