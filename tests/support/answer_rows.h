// Answers to the cleaner's question: the first Y or N of the input decides,
// in either case, wherever it stands; an input without one answers no. The
// unit table asks the question over each input, the command-line table
// gives each to the built cleaner as its standard input.
#ifndef MIPTOOLS_TESTS_ANSWER_ROWS_H
#define MIPTOOLS_TESTS_ANSWER_ROWS_H

#include <ostream>
#include <string>

namespace answer_rows {

struct answer {
	const char* name;  // the row's name: letters and digits
	std::string input;
	bool yes;
	bool end_of_input; // no Y or N before the end: a line end follows the prompt
	std::string rest;  // the input left unread after the answer
};

// A failing row is shown by its name, not as bytes.
inline std::ostream& operator<<(std::ostream& os, const answer& a)
{
	return os << a.name;
}

inline const answer answers[] = {
	{"y", "y\n", true, false, "\n"},
	{"Y", "Y\n", true, false, "\n"},
	{"yes", "yes\n", true, false, "es\n"},
	{"BlankThenY", " y\n", true, false, "\n"},
	{"OkLineThenY", "ok\ny\n", true, false, "\n"},
	{"LineEndsAndATabThenY", "\n\n\tY", true, false, ""},
	{"maybe", "maybe\n", true, false, "be\n"},
	{"YThenN", "yn\n", true, false, "n\n"},
	{"BytesAboveAsciiThenY", "\xe9\xffy\n", true, false, "\n"},
	// Y, N and y with their top bit set are none of them.
	{"TopBitYNAndYThenY", "\xd9\xee\xf9y", true, false, ""},
	{"YWithoutALineEnd", "y", true, false, ""},
	{"UpperCaseYWithoutALineEnd", "Y", true, false, ""},
	{"n", "n\n", false, false, "\n"},
	{"N", "N\n", false, false, "\n"},
	{"no", "no\n", false, false, "o\n"},
	{"any", "any\n", false, false, "y\n"},
	{"OkLineThenNo", "ok\nno\ny\n", false, false, "o\ny\n"},
	{"NThenY", "ny\n", false, false, "y\n"},
	// The bytes just above 'z' are not letters to fold.
	{"BytesAboveZThenN", "{|}~\x7fn", false, false, ""},
	{"NoInput", "", false, true, ""},
	{"OkLineOnly", "ok\n", false, true, ""},
	{"EndOfTransmissionCharacter", "\x04\n", false, true, ""},
	{"LineEndsOnly", "\n\n\n", false, true, ""},
	{"BytesAboveAsciiOnly", "\xd9\xce\n", false, true, ""},
};

} // namespace answer_rows

#endif
