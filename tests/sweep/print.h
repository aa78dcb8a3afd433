// One set-up of the sweep, the job that prints the chart with it through the
// exports, and the printed planes decoded into levels per dot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart.h"
#include "tarvisk.h"

namespace sweep {

struct Resolution {
  uint16_t x, y;
};

struct DyeShape {
  uint16_t count;             // 1, 4 or 6
  uint16_t kLevels, cLevels;  // black, colour dyes
  Resolution k, c;            // black, colour dyes
};

struct PrintSetUp {
  int32_t product, media, quality, halftoning, forceGrayPlain, format;
  uint16_t inputRes;
  DyeShape dyes;
};

// "product 12 media 0 quality 2 halftoning 0 forceGrayPlain 0 format 3 input 300 dyes 6 K 2@600x600 C 2@600x600"
std::string Describe(const PrintSetUp& s);
// The descriptors in the order K, C, M, (light C, light M,) Y.
std::vector<DyeDescriptor> DyesOf(const DyeShape& shape);
Configuration RecordOf(const PrintSetUp& s, std::vector<DyeDescriptor>& dyes, uint16_t width);

// One dye's print: a level 0 .. maxLevel per dot.
struct Plane {
  DyeDescriptor dye{};
  int dots = 0, rows = 0;
  int dotsPerPixel = 1, rowsPerPixel = 1;  // output dots and rows per input pixel
  int maxLevel = 1;
  std::vector<uint8_t> level;  // rows x dots
  uint8_t At(int row, int dot) const { return level[size_t(row) * dots + dot]; }
};

struct Print {
  int32_t configStatus = 0;  // NxSetConfiguration
  int32_t jobStatus = 0;     // first failing export after it (0: every one succeeded)
  Configuration applied{};   // the record as the library left it
  std::vector<Plane> planes;
  std::vector<std::string> hostProblems;  // what the host saw wrong in the rows handed back
  std::string layoutProblem;              // rows or dyes the output records do not carry as configured
  void Problem(const std::string& what) { layoutProblem += (layoutProblem.empty() ? "" : "; ") + what; }
};

// Prints the chart with the set-up (the chart is printed in two bands).
Print PrintChart(const PrintSetUp& s, const Chart& chart);

}  // namespace sweep
