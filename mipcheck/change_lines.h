// The change lines: a texture name field as stored and as cleaning leaves
// it, escaped so that no byte read from the file reaches the output raw.
#ifndef MIPTOOLS_MIPCHECK_CHANGE_LINES_H
#define MIPTOOLS_MIPCHECK_CHANGE_LINES_H

#include <cstddef>
#include <string>

#include "common/cleaning.h"
#include "common/records.h"

namespace mipcheck {

// Appends n bytes of a texture name field so that none reaches the output
// raw: \0 for a zero byte, \\ and \", \xNN (lower-case hex) for the other
// bytes below 0x20, for 0x7F and for bytes from 0x80.
void append_escaped(std::string& out, const char* bytes, std::size_t n);

// A header that cleaning changes, as raw bytes: its name field up to its
// last non-zero byte, and its name after cleaning.
struct name_change {
	std::string from;
	std::string to;
};

// The length of a texture name field as stored: up to its last non-zero
// byte.
std::size_t stored_length(const char* field);

// The name field that a planned write changes, and what it becomes.
name_change changed_name(const header_write& w);

// Appends the change line ("FIELD" becomes "NAME", with its line end) of a
// change.
void append_change_line(std::string& out, const name_change& change);

// The change line of a header whose name field is field, or empty when
// cleaning leaves the field as it is.
std::string change_line(const char (&field)[MIPTEX_NAME_SIZE]);

} // namespace mipcheck

#endif
