// Opening a file by name for the stream back ends: the one open call that
// never creates or truncates, and the causes of a failed open that count as
// access denied.
#ifndef MIPTOOLS_COMMON_FILE_OPEN_H
#define MIPTOOLS_COMMON_FILE_OPEN_H

#include "common/stream.h"

// True for the error codes that mean the file exists but may not be opened
// this way: refused access, a directory, a read-only medium, or another
// process holding it.
bool open_denied(int err);

#if !defined(_WIN32)
// Opens an existing file as a descriptor without creating or truncating it.
// Returns the descriptor, or -1 with errno set.
int open_existing(const char* path, open_mode mode);
#endif

#endif
