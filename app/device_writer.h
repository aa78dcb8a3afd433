// What goes to the printer's device: each page's dye planes, one after the
// other, as raw PBM images (P4, a set bit is a dot), so that a file: device
// holds a multi-image netpbm file any tool can read.  A driver writer replaces
// this with the command stream of their printer.
#pragma once

#include <pappl/pappl.h>

#include <vector>

#include "page_host.h"

namespace app {

// The comment line of each image: "# tarvisk page N dye KIND LEVELS XRESxYRES".
bool WritePage(pappl_device_t* device, unsigned page, const std::vector<DyePlane>& planes);

}  // namespace app
