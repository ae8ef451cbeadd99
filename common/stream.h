// The positioned stream that every record transfer of the tools goes
// through. A stream is one of three back ends behind a small table of
// operations: a descriptor moving each record with one positioned system call
// (stream_posix.cpp), a stdio stream (stream_stdio.cpp: Windows, or POSIX
// when configured so), or bytes in memory (stream_memory.h, for the tests and
// the fuzz targets). The programs link exactly one file back end, whose
// stream_open opens a file by name.
#ifndef MIPTOOLS_COMMON_STREAM_H
#define MIPTOOLS_COMMON_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct stream;

// What a back end does; the stream_* functions below are the only callers.
struct stream_ops {
	bool (*seek)(stream& s, std::int64_t pos);
	bool (*read)(stream& s, void* buf, std::size_t n);
	bool (*write)(stream& s, const void* buf, std::size_t n);
	// Releases the back end's handle; false when it reports a failure.
	bool (*close)(stream& s);
	// The length of the file, or -1 when the back end cannot tell.
	std::int64_t (*size)(stream& s);
};

// An open file with a position of its own. Each back end uses its own handle.
struct stream {
	const stream_ops* ops = nullptr;
	int fd = -1;               // the descriptor back end's file
	std::FILE* file = nullptr; // the stdio back end's file
	void* source = nullptr;    // the memory back end's file
	std::int64_t pos = 0;
	bool written = false; // a write was attempted, so the close must be checked
};

enum class open_mode { read, read_write };
enum class open_result { ok, denied, not_found };

// Opens an existing file of the system in binary mode with the linked file
// back end; never creates or truncates it. "denied" covers refused access,
// directories and sharing conflicts.
open_result stream_open(stream& s, const char* path, open_mode mode);

// Seeks to pos, counted from the start of the file, and verifies that the
// stream reports that position afterwards. A negative position fails.
inline bool stream_seek(stream& s, std::int64_t pos)
{
	return pos >= 0 && s.ops->seek(s, pos);
}

// Moves one whole record at the current position. Either counts as done
// only if all n bytes moved; a transfer of 0 bytes never counts as done.
inline bool stream_read(stream& s, void* buf, std::size_t n)
{
	return n != 0 && s.ops->read(s, buf, n);
}

inline bool stream_write(stream& s, const void* buf, std::size_t n)
{
	if (n == 0)
		return false;
	s.written = true;
	return s.ops->write(s, buf, n);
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
