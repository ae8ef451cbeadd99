// The words of the page's summary: the phrase of each map's verdict, and the
// labels under which the page counts maps and files.
#pragma once

#include <string>

#include "mipcheck/mipcheck.h"

namespace web {

// What the summary says of a map: its verdict in a few words, with how many
// names change, or the message of a map that cannot be read.
std::string verdict_phrase(const mipcheck::map_outcome& o);

} // namespace web

extern "C" {

// The labels of the summary's counts and of its narrowing, as JSON:
// {"all":T,"verdicts":{V:T,...},"statuses":[T,T,T]},
// with V each verdict as mipcheck's JSON names it. Owned by the module.
const char* miptools_words();

} // extern "C"
