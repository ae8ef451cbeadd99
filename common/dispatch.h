// The shared front half of both tools: the positioned file stream that every
// record transfer goes through, heap buffers sized from file contents, name
// classification, and process_file, which opens the named file and hands each
// map (a lone map, or every .bsp entry of a package) to the tool's handler.
//
// The two tools differ only in a small tool_flavour description; there is one
// process_file for both.
#ifndef MIPTOOLS_COMMON_DISPATCH_H
#define MIPTOOLS_COMMON_DISPATCH_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

#include "records.h"

// ---- positioned file stream ------------------------------------------------

// An open file with a position of its own. On POSIX systems each record moves
// with one positioned system call; elsewhere a stdio stream stands behind it.
struct stream {
#if defined(MIPTOOLS_STDIO_STREAM)
	std::FILE* file = nullptr;
#else
	int fd = -1;
#endif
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

// Process set-up, first thing in main: descriptors 0, 1 and 2 that are
// closed are opened on the null device (read-only, so that output there
// still fails and is reported), so the named file can never take one of
// them; a file-size limit makes a refused write fail instead of killing the
// process (SIGXFSZ ignored); standard output is unbuffered on a terminal
// and block-buffered when redirected.
void setup_console();

// True when standard output is a terminal (a console on Windows), as found
// by setup_console.
bool output_is_terminal();

// Copies n bytes of a name read from a file to dst. On a terminal each
// control byte (below 0x20, and 0x7F) becomes '?', one for one, so a map
// cannot send escape sequences to the screen; otherwise the bytes stand.
void copy_shown_name(char* dst, const char* src, std::size_t n, bool terminal);

// ---- heap buffers ----------------------------------------------------------

// Largest byte count that may be requested for a buffer sized from file data.
constexpr std::int64_t MAX_BUFFER_BYTES = 0xFFFFFFFF;

// A buffer of count elements, not initialised; null when the byte count is
// zero, negative or above MAX_BUFFER_BYTES, or when memory is short.
template <class T>
std::unique_ptr<T[]> allocate_table(std::int64_t count)
{
	static_assert(sizeof(T) <= 64);
	if (count <= 0 || count > MAX_BUFFER_BYTES / static_cast<std::int64_t>(sizeof(T)))
		return nullptr;
	if (static_cast<std::uint64_t>(count) > SIZE_MAX / sizeof(T))
		return nullptr;
	return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

// ---- classification and dispatch -------------------------------------------

constexpr int FILEFORMAT_NONE = 0;
constexpr int FILEFORMAT_BSP = 1;
constexpr int FILEFORMAT_PAK = 2;

// Type code of a name's extension: everything from its last '.', compared
// without regard to ASCII case; a '/' or '\' after that dot means no extension.
int chk_extension(std::string_view filename);

typedef void (*bspfile_handler)(stream& data, std::int32_t bspofs);

// What sets one tool's run apart from the other's.
struct tool_flavour {
	open_mode mode;
	// The cleaner reports a short signature read; the lister stays silent.
	bool report_signature_read;
	// The cleaner counts a request for 0 bytes as a failed allocation.
	bool empty_allocation_fails;
	const char* mismatch_message;
	// The run-wide error flag that failures set to 2, or null.
	int* error_flag;
	bspfile_handler process_bspfile;
};

// Reads 4 bytes at the stream's position and returns type if they are the
// signature of type, else FILEFORMAT_NONE.
int chk_fileformat(stream& data, int type, const tool_flavour& tool);

void process_file(const char* path, const tool_flavour& tool);

// ---- reading a map's texture headers ---------------------------------------

// The texts a map handler prints when reading fails, each a whole message.
struct map_read_texts {
	const char* header;         // map header not read at the map's first byte
	const char* version;        // version is not 29
	const char* count;          // texture count not read at the lump start
	const char* offsets_alloc;  // offset table can't be had
	const char* offsets_read;   // offset table not read
	const char* headers_alloc;  // header table can't be had
	const char* headers_read;   // a texture header not read
};

// How a map handler reads its tables.
struct map_reading {
	map_read_texts texts;
	// The cleaner counts an empty header table as a failed allocation.
	bool empty_allocation_fails;
	// The lister packs the present headers; the cleaner keeps entry i in slot i.
	bool packed;
};

// What reading one map yields. The header table is declared last so that it
// is released first.
struct texture_tables {
	std::int64_t lumpstart = 0;
	std::int32_t nummiptex = 0;
	std::int32_t texdif = 0; // missing entries
	std::unique_ptr<unsigned char[]> texofs; // the lump head as stored
	std::unique_ptr<miptex_t[]> texture;
};

// Reads the header, the texture lump's count and offset table, and every
// present texture header of the map at bspofs. On the first failure prints
// its text and returns false.
bool read_texture_tables(stream& data, std::int32_t bspofs, texture_tables& t,
                         const map_reading& how);

#endif
