// The positioned stream that every record transfer of the tools goes
// through. A stream is one of three back ends behind a small table of
// operations: a descriptor moving each record with one positioned system call
// (stream_posix.cpp), a stdio stream (stream_stdio.cpp: Windows, or POSIX
// when configured so), or bytes in memory (stream_memory.h, for the tests and
// the fuzz targets). The programs link exactly one file back end, whose
// stream_open opens a file by name.
//
// Every transfer names its position: a stream keeps none, so no caller
// depends on where an earlier transfer left it.
#ifndef MIPTOOLS_COMMON_STREAM_H
#define MIPTOOLS_COMMON_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct stream;

// What a back end does; the stream_* functions below are the only callers,
// and hand it only positions from 0 on and counts from 1 on.
struct stream_ops {
	// Moves one whole record of n bytes at pos; true only if all n moved.
	bool (*read_at)(stream& s, std::int64_t pos, void* buf, std::size_t n);
	bool (*write_at)(stream& s, std::int64_t pos, const void* buf, std::size_t n);
	// Releases the back end's handle; false when it reports a failure.
	bool (*close)(stream& s);
	// The length of the file, or -1 when the back end cannot tell.
	std::int64_t (*size)(stream& s);
};

// The open file of one back end, as that back end holds it.
union stream_handle {
	int fd;           // the descriptor back end
	std::FILE* file;  // the stdio back end
	void* object;     // a back end of the tools' own (bytes in memory, an overlay)
};

struct stream {
	const stream_ops* ops = nullptr;
	stream_handle handle{.object = nullptr};
	bool written = false; // a write was attempted, so the close must be checked
};

enum class open_mode { read, read_write };
enum class open_result { ok, denied, not_found };

// Opens an existing file of the system in binary mode with the linked file
// back end; never creates or truncates it. "denied" covers refused access,
// directories and sharing conflicts.
open_result stream_open(stream& s, const char* path, open_mode mode);

// Moves one whole record at pos, counted from the start of the file. Either
// counts as done only if all n bytes moved; a negative position, and a
// transfer of 0 bytes, never count as done.
inline bool stream_read_at(stream& s, std::int64_t pos, void* buf, std::size_t n)
{
	return pos >= 0 && n != 0 && s.ops->read_at(s, pos, buf, n);
}

inline bool stream_write_at(stream& s, std::int64_t pos, const void* buf, std::size_t n)
{
	if (pos < 0 || n == 0)
		return false;
	s.written = true;
	return s.ops->write_at(s, pos, buf, n);
}

// The file's length in bytes, or -1 when it cannot be told.
inline std::int64_t stream_size(stream& s)
{
	return s.ops->size(s);
}

// Closes the stream. Returns false only if data had been written and the
// system reported a failure while finishing it.
inline bool stream_close(stream& s)
{
	const bool ok = s.ops->close(s);
	return ok || !s.written;
}

#endif
