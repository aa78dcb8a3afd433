// Turning command-line options into a print set-up.
#pragma once

#include <string>
#include <vector>

#include "job.h"

namespace cli {

struct Options {
  std::vector<std::string> positional;
  std::string output;
  std::string fit;                 // "" (none), "letter", "a4"
  bool quiet = false;
  PrintSetup setup;
  bool inputFormatGiven = false;
  bool inputResolutionGiven = false;
};

// Parses the options of `print` and `memory`.  Returns false with a message.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The selection record bytes for a product, media and quality (-1 when refused).
struct Selection {
  int colorTable = -1, grayCurve = -1, blackPlane = -1, method = -1, blackTones = -1, colorTones = -1, fourthTones = -1;
};
Selection ReadSelection(int product, int media, int quality);

// Levels per dye that a tone table of the selection is made for (2 when the
// diffusion kernels print no dye of its level count, or for no table).
int LevelsForToneTable(int table);

}  // namespace cli
