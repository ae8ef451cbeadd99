// The texture lister: its map handler and its flavour of the shared dispatch.
#ifndef MIPTOOLS_MIPVIEW_H
#define MIPTOOLS_MIPVIEW_H

#include <cstdint>

#include "../common/dispatch.h"

// Prints the texture count line of the map at bspofs and one line per
// present texture with its name, width and height.
void mipview_process_bspfile(stream& data, std::int32_t bspofs);

extern const tool_flavour mipview_flavour;

#endif
