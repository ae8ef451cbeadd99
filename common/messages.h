// The texts of the errors that the shared layer finds: opening the file,
// reading a package, reading a map. Each text stands without its prefix and
// line end, which the face adds: the tools prefix a map's messages in their
// own ways.
#ifndef MIPTOOLS_COMMON_MESSAGES_H
#define MIPTOOLS_COMMON_MESSAGES_H

#include "common/error.h"
#include "common/writer.h"

// The text of code, as a printf format that takes the error's context as its
// one int (most ignore it), or null for a code of a program's own.
const char* error_text(error_code code);

// "Warning: " for a file that cannot be opened, else "Error: ".
const char* error_prefix(error_code code);

// Writes prefix, the text of e and a line end.
void write_error(writer& out, const char* prefix, const error& e);

#endif
