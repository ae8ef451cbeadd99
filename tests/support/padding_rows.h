// The 16-byte texture name fields of the padding tables, each as the map
// holds it and as the cleaner leaves it: zero from the name's first zero
// byte on, and in its 16th byte. The unit table pads them by the program's
// function and by the tests' reference, the behaviour table runs both tools
// over a map that holds them. The bytes after are written out by hand, not
// computed by a model of the padding.
#ifndef MIPTOOLS_TESTS_PADDING_ROWS_H
#define MIPTOOLS_TESTS_PADDING_ROWS_H

#include <string>

#include "builder.h"

namespace padding_rows {

struct name_field {
	const char* name;   // the row's name: letters and digits
	std::string before; // the 16 bytes of the field
	std::string after;  // as the cleaner leaves them
};

using fixture::raw;

inline const name_field name_fields[] = {
	{"SixteenBytesWithoutAZero", "abcdefghijklmnop", raw("abcdefghijklmno\0")},
	{"FirstByteZero", raw("\0bcdefghijklmnop"), std::string(16, '\0')},
	{"SecondByteZero", raw("a\0cdefghijklmnop"), raw("a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0")},
	{"StaleTailAfterTheName", raw("stone\0rs\\Michel\0"), raw("stone\0\0\0\0\0\0\0\0\0\0\0")},
	{"HighBytesAfterTheName", raw("\xff\xfe\0\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"),
	 raw("\xff\xfe\0\0\0\0\0\0\0\0\0\0\0\0\0\0")},
	{"OneByteAfterAZeroAtFifteen", raw("abcdefghijklmn\0X"), raw("abcdefghijklmn\0\0")},
	{"SixteenthByteNotZero", raw("abcdefghijklmno\x7f"), raw("abcdefghijklmno\0")},
	{"FifteenBytesThenZero", raw("abcdefghijklmno\0"), raw("abcdefghijklmno\0")},
	{"AlreadyClean", raw("clean\0\0\0\0\0\0\0\0\0\0\0"), raw("clean\0\0\0\0\0\0\0\0\0\0\0")},
	{"AllZero", std::string(16, '\0'), std::string(16, '\0')},
};

} // namespace padding_rows

#endif
