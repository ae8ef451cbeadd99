// Telling a file's kind: the type codes, a name's extension and a package's
// signature.
#ifndef MIPTOOLS_COMMON_CLASSIFY_H
#define MIPTOOLS_COMMON_CLASSIFY_H

#include <cstdint>
#include <string_view>

#include "common/stream.h"

constexpr int FILEFORMAT_NONE = 0;
constexpr int FILEFORMAT_BSP = 1;
constexpr int FILEFORMAT_PAK = 2;

// c with the 26 ASCII capitals made small letters; every other byte as it is.
char ascii_lower(char c);

// Whether a and b are the same bytes when ASCII letters are taken without
// their case.
bool equals_ascii_nocase(std::string_view a, std::string_view b);

// Type code of a name's extension: everything from its last '.', compared
// without regard to ASCII case; a '/' or '\' after that dot means no extension.
int chk_extension(std::string_view filename);

// Reads 4 bytes at pos and returns type if they are the signature of type,
// else FILEFORMAT_NONE. short_read tells the caller whether the 4 bytes could
// not be read at all. Prints nothing.
int chk_fileformat(stream& data, std::int64_t pos, int type, bool& short_read);

#endif
