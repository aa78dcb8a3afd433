// The preview's shading: the local ink coverage of every preview pixel
// through the printer profile of the medium (its device-to-Lab table, then
// sRGB), with the colour of each distinct combination of dot counts worked out
// once per job and looked up after that.
#pragma once

#include <cstdint>
#include <vector>

#include "job.h"
#include "printer_profile.h"

namespace cli {

// The levels of one row's dots, dotsPerRow bytes (bit b of a dot's level
// is in bit plane b; a level beyond the dye's top is left as it is).
void RowLevels(const PlaneImage& plane, int row, uint8_t* levels);

struct PreviewPlane {
  const PlaneImage* image;
  int ink;  // the ink (0..kInks-1, K C M Y light C light M) the plane prints with
};

// RGB pixels of a width x height preview.  Every preview pixel takes the
// mean level of the dots that fall on it, per plane; planes of one ink add
// up (to full cover at most).  With useTable false every pixel goes through
// the profile on its own (the result is the same).
std::vector<uint8_t> ShadePreview(const std::vector<PreviewPlane>& planes, int width, int height,
                                  const tablegen::ProfilePrinter& printer, bool useTable = true);

}  // namespace cli
