// The bundled test chart, drawn by the program itself.
#pragma once

#include "image_io.h"

namespace cli {

// Gray and colour ramps, flat patches from 1 % to 100 %, a smooth
// photographic field and fine lines; width x height pixels at any resolution.
Image MakeChart(int width, int height);

}  // namespace cli
