// The dispatch shared by both tools: name classification, the signature
// test, and process_file, which opens the named file and hands each map (a
// lone map, or every .bsp entry of a package) to the tool's map handler.
//
// The two tools differ only in a small tool_flavour description; there is one
// process_file for both.
#ifndef MIPTOOLS_COMMON_DISPATCH_H
#define MIPTOOLS_COMMON_DISPATCH_H

#include <cstdint>
#include <string_view>

#include "common/stream.h"

constexpr int FILEFORMAT_NONE = 0;
constexpr int FILEFORMAT_BSP = 1;
constexpr int FILEFORMAT_PAK = 2;

// Type code of a name's extension: everything from its last '.', compared
// without regard to ASCII case; a '/' or '\' after that dot means no extension.
int chk_extension(std::string_view filename);

// Reads 4 bytes at the stream's position and returns type if they are the
// signature of type, else FILEFORMAT_NONE. short_read tells the caller
// whether the 4 bytes could not be read at all. Prints nothing.
int chk_fileformat(stream& data, int type, bool& short_read);

// A tool's map handler: lists or cleans the map whose first byte lies at
// bspofs, and reports its own failures.
typedef void (*bspfile_handler)(stream& data, std::int32_t bspofs);

// What sets one tool's run apart from the other's.
struct tool_flavour {
	open_mode mode;
	// The cleaner reports a signature that could not be read before the
	// mismatch; the lister only reports the mismatch.
	bool report_signature_read;
	// The cleaner counts a request for 0 bytes as a failed allocation.
	bool empty_allocation_fails;
	const char* mismatch_message;
	bspfile_handler process_bspfile;
};

// What process_file tells its caller, besides what it has printed.
enum class file_result {
	done,         // no error of the dispatch (open warnings and an unknown type are none)
	error,        // the package could not be read; the message has been printed
	close_failed, // data that the map handler wrote was refused at the close; nothing printed
};

file_result process_file(const char* path, const tool_flavour& tool);

#endif
