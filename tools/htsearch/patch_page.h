// Flat patches printed through the library's exports, the way the tarvisk
// program prints a KCMY page: a column of patches, every dye at the same
// level, each `lead` + `size` rows high.  The first `lead` rows of a patch
// (the diffusion settling after the level above) are left out.
#pragma once

#include <string>
#include <vector>

#include "figures.h"

namespace htsearch {

struct SetUp {
  std::string name;
  std::vector<std::string> options;  // tarvisk print options (product, media, quality, levels)
  // Ink of each level of the colour dyes (level 0 first) when the levels
  // are not equal steps; empty: level / (levels - 1).
  std::vector<double> colourDensity;
};

struct DyePatches {
  char dye = '?';  // K, C, M, Y
  int levels = 2;
  std::vector<double> density;  // ink of each level when not equal steps
  std::string kernel;
  std::vector<Patch> patches;  // one per level asked for
};

struct PrintedPage {
  std::vector<DyePatches> dyes;
  const DyePatches* Find(char dye) const;
};

// Prints `levels` (0..255) as patches of size x size.  Returns false with a
// message when the library refuses the set-up or the job fails.
bool PrintPatches(const SetUp& setUp, const std::vector<int>& levels, int size, int lead, PrintedPage& page,
                  std::string& error);

// The first `rows` rows of one flat patch printed alone on a fresh page
// (the start-up), and its left `cols` columns: mean ink of each, per dye.
struct EdgeInk {
  char dye = '?';
  double top = 0, left = 0, body = 0;
};
bool PrintEdges(const SetUp& setUp, int level, int size, int rows, int cols, std::vector<EdgeInk>& edges,
                std::string& error);

}  // namespace htsearch
