// The colours of an image with an embedded ICC profile, brought to what
// the library takes: sRGB.
#pragma once

#include "image_io.h"

namespace cli {

// Converts an RGB, gray or palette image that carries a profile to sRGB
// (a gray one becomes RGB), and says so in image.colorNote.  CMYK is left
// as the device CMYK the printer's dyes are, whatever its profile says; a
// profile that cannot be read or does not fit the pixels leaves them as
// they are.  The note tells which of these happened.
void ConvertToSrgb(Image& image);

}  // namespace cli
