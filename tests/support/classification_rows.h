// How a file's kind is told, as rows that the unit tables and the behaviour
// table share: names with the kind that their extension gives (case folded
// for ASCII letters only, the whole extension compared, a dot inside a
// folder name no extension), and a file's first bytes with what the
// signature test makes of them for the kind that its name gave. The unit
// tables call the classifying functions on them; the behaviour table runs
// both tools over a file of each name, and over a package that begins with
// each signature.
#ifndef MIPTOOLS_TESTS_CLASSIFICATION_ROWS_H
#define MIPTOOLS_TESTS_CLASSIFICATION_ROWS_H

#include <string>

#include "common/classify.h"

#include "builder.h"

namespace classification_rows {

struct file_name {
	const char* name; // the row's name: letters and digits
	const char* path;
	int kind;         // what the extension makes it
};

inline const file_name file_names[] = {
	{"LowerCaseMap", "e1m1.bsp", FILEFORMAT_BSP},
	{"UpperCaseMap", "START.BSP", FILEFORMAT_BSP},
	{"UpperCaseMapExtension", "start.BSP", FILEFORMAT_BSP},
	{"MixedCaseMap", "e1m1.Bsp", FILEFORMAT_BSP},
	{"MixedCaseMapExtensionOfAnUpperCaseName", "E1M1.bSp", FILEFORMAT_BSP},
	{"NameIsTheMapExtension", ".bsp", FILEFORMAT_BSP},
	{"TwoDotsThenTheMapExtension", "..bsp", FILEFORMAT_BSP},
	{"BlankBeforeTheMapExtension", "x .bsp", FILEFORMAT_BSP},
	{"MapInAFolder", "maps/e1m1.bsp", FILEFORMAT_BSP},
	{"MapInABackslashFolder", "maps\\e1m1.bsp", FILEFORMAT_BSP},
	{"MapInAFolderWithADot", "dir.d/x.bsp", FILEFORMAT_BSP},
	{"DotsBeforeTheExtension", "x.pak.bsp", FILEFORMAT_BSP},
	// Printed as given, never used as a format.
	{"PercentSignsInTheName", "a%s%n%d.bsp", FILEFORMAT_BSP},
	{"UpperCasePackage", "PAK0.PAK", FILEFORMAT_PAK},
	{"MixedCasePackage", "pak0.Pak", FILEFORMAT_PAK},
	{"NameIsThePackageExtension", ".pak", FILEFORMAT_PAK},
	{"DotsBeforeThePackageExtension", "x.bsp.pak", FILEFORMAT_PAK},
	{"OtherExtension", "readme.txt", FILEFORMAT_NONE},
	{"NoExtension", "noextension", FILEFORMAT_NONE},
	{"EmptyNameOfAFile", "", FILEFORMAT_NONE},
	{"MapExtensionThenAnother", "e1m1.bsp.bak", FILEFORMAT_NONE},
	{"MapExtensionThenABlank", "e1m1.bsp ", FILEFORMAT_NONE},
	{"MapExtensionThenADot", "x.bsp.", FILEFORMAT_NONE},
	{"LongerExtension", "e1m1.bsp2", FILEFORMAT_NONE},
	{"LongerPackageExtension", "x.pakk", FILEFORMAT_NONE},
	{"ShorterExtension", "pak0.pa", FILEFORMAT_NONE},
	{"ShorterExtensionAfterOneLetter", "x.pa", FILEFORMAT_NONE},
	{"ShorterMapExtension", "x.bs", FILEFORMAT_NONE},
	{"DotAtTheEnd", "e1m1.", FILEFORMAT_NONE},
	{"DotAtTheEndAfterOneLetter", "x.", FILEFORMAT_NONE},
	{"DotOnly", ".", FILEFORMAT_NONE},
	{"DotInAFolderName", "maps.old/readme", FILEFORMAT_NONE},
	{"DotInABackslashFolderName", "old.maps\\pak0", FILEFORMAT_NONE},
	{"MapExtensionAsAFolderName", "a.bsp/", FILEFORMAT_NONE},
	{"SlashInTheExtension", "a.bs/p", FILEFORMAT_NONE},
	{"BackslashInTheExtension", "a.bs\\p", FILEFORMAT_NONE},
	{"LastLetterWrong", "x.bsq", FILEFORMAT_NONE},
	{"MapExtensionReversed", "x.psb", FILEFORMAT_NONE},
	// Bytes of 0x80 and above are no letters, whatever they are with the
	// top bit cleared.
	{"NonAsciiLetterNotFolded", "e1m1.bs\xD0\xA0", FILEFORMAT_NONE},
	{"TopBitSetOnTheS", "x.b\xd3p", FILEFORMAT_NONE},
	{"TopBitSetOnTheB", "x.\xc2sp", FILEFORMAT_NONE},
};

struct signature {
	const char* name;    // the row's name: letters and digits
	std::string content; // the file's first bytes
	int kind;            // what the name made the file
	int result;          // what the signature test gives
	bool short_read;     // the four bytes could not be read
};

using fixture::raw;

// A package's signature is "PACK". The tools test it for packages alone;
// the rows of the other kinds are for the function itself.
inline const signature signatures[] = {
	{"Signature", "PACK", FILEFORMAT_PAK, FILEFORMAT_PAK, false},
	{"SignatureThenMore", raw("PACK\x0c\0\0\0"), FILEFORMAT_PAK, FILEFORMAT_PAK, false},
	{"PackageOf0Bytes", "", FILEFORMAT_PAK, FILEFORMAT_NONE, true},
	{"PackageOf1Bytes", "P", FILEFORMAT_PAK, FILEFORMAT_NONE, true},
	{"PackageOf3Bytes", "PAC", FILEFORMAT_PAK, FILEFORMAT_NONE, true},
	{"SignatureReversed", "KCAP", FILEFORMAT_PAK, FILEFORMAT_NONE, false},
	{"SignatureInLowerCase", "pack", FILEFORMAT_PAK, FILEFORMAT_NONE, false},
	{"SignatureWithALastLetterWrong", "PACX", FILEFORMAT_PAK, FILEFORMAT_NONE, false},
	{"SignatureAfterAZeroByte", raw("\0PAC"), FILEFORMAT_PAK, FILEFORMAT_NONE, false},
	{"SignatureEndingInAZeroByte", raw("PAK\0"), FILEFORMAT_PAK, FILEFORMAT_NONE, false},
	{"MapVersionAsASignature", raw("\x1d\0\0\0"), FILEFORMAT_PAK, FILEFORMAT_NONE, false},
	{"MapVersion", raw("\x1d\0\0\0"), FILEFORMAT_BSP, FILEFORMAT_BSP, false},
	{"MapVersionThenMore", raw("\x1d\0\0\0\x09"), FILEFORMAT_BSP, FILEFORMAT_BSP, false},
	{"OtherMapVersion", raw("\x1e\0\0\0\x09"), FILEFORMAT_BSP, FILEFORMAT_NONE, false},
	{"MapVersionBigEndian", raw("\0\0\0\x1d"), FILEFORMAT_BSP, FILEFORMAT_NONE, false},
	{"SignatureAsAMapVersion", "PACK", FILEFORMAT_BSP, FILEFORMAT_NONE, false},
	{"SignatureOfAFileOfNeitherKind", "PACK", FILEFORMAT_NONE, FILEFORMAT_NONE, false},
};

} // namespace classification_rows

#endif
