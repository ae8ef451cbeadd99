// The words of the page's summary and open view: the phrase of each map's
// verdict, the labels under which the page counts maps and files, and those
// of a name field's bytes.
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
// {"all":T,"verdicts":{V:T,...},"statuses":[T,T,T],"kinds":{K:T,...},
// "unchanged":T,"bytes":[T,...]}, with V each verdict as mipcheck's JSON
// names it, K each kind of a name field's byte (web/textures.h), and the
// text of each of the 256 byte values. Owned by the module.
const char* miptools_words();

} // extern "C"
