// The checker's own texts: why a map cannot be checksummed, a folder that
// yields no file, a refused request; and any error as the checker words it,
// without prefix and line end.
#ifndef MIPTOOLS_MIPCHECK_MESSAGES_H
#define MIPTOOLS_MIPCHECK_MESSAGES_H

#include <string>

#include "common/error.h"

namespace mipcheck {

// The text of code as a printf format that takes the error's context, as
// error_text gives it for the shared layer's codes.
const char* check_error_text(error_code code);

// The text of e, its context put in.
std::string error_message(const error& e);

} // namespace mipcheck

#endif
