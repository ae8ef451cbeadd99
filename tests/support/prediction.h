// The property that ties the checker to the cleaner: what a check tells
// about a file after cleaning is what a check prints once mipwash has run.
// One function for the tests, the checker's fuzz target and the cross
// stage's check_prediction program; and a reader of the checker's report,
// for callers that have only its text.
#ifndef MIPTOOLS_TESTS_PREDICTION_H
#define MIPTOOLS_TESTS_PREDICTION_H

#include <string>

#include "mipcheck/mipcheck.h"

namespace prediction {

// What one run of mipwash did to the file.
struct cleaning {
	int status = 0;       // its exit status
	bool changed = false; // the file's bytes differ afterwards
};

// Whether a map's report gives the checksums that it will have once cleaned:
// those after cleaning, or its checksums when cleaning changes nothing.
bool told(const mipcheck::map_outcome& o);

// The maps of a check whose checksums after cleaning it told.
int told_maps(const mipcheck::run_result& check);

// Whether a check tells anything for after cleaning: a told map, or a whole
// verdict (status 0 or 1).
bool tells(const mipcheck::run_result& check);

// What is wrong with `after`, the check once cleaned, given `before`, the
// check of the same file before it, and what the cleaning did; empty when
// nothing is. Each told map is checksummed after cleaning with the
// checksums told. A file checked whole is cleaned without error, then
// checks 0 with the same maps, and its status said whether cleaning
// changes its bytes (1) or not (0).
std::string check(const mipcheck::run_result& before, const cleaning& wash,
                  const mipcheck::run_result& after);

// The maps of a report as the checker's text shows them: its first line
// (checksums, or an error), its last line (the verdict, with K of N and the
// checksums after cleaning when given); the fields that the text does not
// show stay at their defaults. A package's "Found map" prefix is allowed.
mipcheck::run_result read_report(const std::string& out, int status);

// Whether the text shows the two outcomes alike, by the fields that
// read_report fills.
bool printed_alike(const mipcheck::map_outcome& a, const mipcheck::map_outcome& b);

} // namespace prediction

#endif
