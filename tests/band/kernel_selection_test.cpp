// The decision table of kernel selection, case by case: every row of the
// table is reached at least once, and the cases where an earlier row must win
// over a later one that also fits are spelled out.
#include <gtest/gtest.h>

#include <string>

#include "band_support.h"
#include "config/config.h"
#include "kernels/registry.h"

namespace bandtest {
namespace {

std::string KernelName(HalftoneKernel k) {
  if (!k) return "none";
  const char* name = KernelNameOf(k);
  return *name ? name : "unknown";
}

struct Case {
  int32_t method;
  uint16_t levels;
  uint32_t kind;
  bool split, square, p12, cpu5;
  uint16_t hk, hc;
  HalftoneKernel expected;
};

constexpr bool S = true, nS = false, Sq = true, nSq = false, P = true, nP = false, C5 = true, nC5 = false;

// clang-format off
const Case kCases[] = {
    // M  Q  T  split sq   P12  cpu5 HK   HC    kernel
    // Threshold methods 0, 7 and 8.
    {0, 4, 0, nS, Sq,  nP, C5,  600, 600, PatternToneTableKernel},
    {8, 3, 2, nS, nSq, nP, nC5, 600, 600, PatternToneTableKernel},
    {7, 2, 6, nS, Sq,  nP, C5,  600, 600, PatternBinaryWideKernel},
    {0, 2, 0, nS, nSq, nP, C5,  600, 300, PatternBinaryStrideKernel},  // wide only for square planes
    {8, 2, 4, nS, Sq,  nP, nC5, 300, 300, PatternBinaryStrideKernel},  // and only on processor code 5
    {0, 1, 1, nS, Sq,  nP, C5,  300, 300, PatternBinaryWideKernel},    // Q <= 2 includes 1
    // Method 1.
    {1, 3, 0, nS, Sq,  nP, C5,  600, 600, ScatterFourLevelKernel},
    {1, 7, 2, nS, nSq, nP, C5,  600, 600, ScatterFourLevelKernel},
    {1, 8, 6, nS, Sq,  nP, C5,  600, 600, ScatterEightLevelKernel},
    {1, 2, 4, nS, Sq,  nP, C5,  600, 600, ScatterBinaryKernel},
    {1, 2, 0, nS, nSq, nP, C5,  1200, 600, ScatterPatternBinaryKernel},
    // Method 2.
    {2, 3, 0, nS, Sq,  nP, C5,  600, 600, PatternLevelsKernel},
    {2, 2, 0, nS, Sq,  nP, C5,  600, 600, PatternBinaryKernel},
    // Method 3.
    {3, 4, 6, nS, Sq,  nP, C5,  600, 600, PatternToneTableKernel},
    {3, 4, 2, nS, Sq,  nP, C5,  600, 600, DistanceScatterMultiLevelKernel},
    {3, 2, 6, nS, Sq,  P,  C5,  600, 600, DistanceScatterBinaryKernel},  // P12 wins over yellow
    {3, 2, 4, nS, Sq,  nP, C5,  600, 600, DistanceScatterBinaryKernel},
    {3, 2, 6, nS, Sq,  nP, C5,  600, 600, PatternBinaryKernel},
    // Method 4.
    {4, 4, 0, nS, Sq,  nP, C5,  600, 600, SpacedScatterMultiLevelKernel},
    {4, 2, 4, nS, nSq, P,  C5,  600, 600, SpacedScatterBinaryKernel},
    // Methods 5 and 6, several levels, split-resolution mode.
    {5, 4, 0, S,  Sq,  nP, C5,  600, 300, ScatterFourLevelKernel},
    {6, 4, 2, S,  Sq,  nP, C5,  600, 300, CyanMagentaPairKernel},
    {5, 4, 4, S,  Sq,  nP, C5,  600, 300, EmptyKernel},
    {6, 4, 6, S,  Sq,  nP, C5,  600, 300, PatternFourLevelKernel},
    {5, 4, 3, S,  Sq,  nP, C5,  600, 300, nullptr},
    {6, 4, 7, S,  Sq,  nP, C5,  600, 300, nullptr},  // Y Low names no row at all
    // Methods 5 and 6, several levels, full resolution.
    {6, 4, 0, nS, Sq,  nP, C5,  600, 600, SpacedScatterMultiLevelKernel},
    {6, 8, 0, nS, Sq,  nP, C5,  600, 600, SpacedScatterMultiLevelKernel},  // before the eight-level row
    {5, 4, 0, nS, Sq,  nP, C5,  600, 600, ScatterFourLevelKernel},
    {6, 3, 6, nS, Sq,  nP, C5,  600, 600, ScatterFourLevelKernel},
    {5, 8, 0, nS, Sq,  nP, C5,  600, 600, ScatterEightLevelKernel},
    {6, 9, 6, nS, Sq,  nP, C5,  600, 600, ScatterEightLevelKernel},
    {5, 5, 2, nS, Sq,  nP, C5,  600, 600, ScatterCyanMagentaFourLevelKernel},
    {6, 8, 2, nS, Sq,  nP, C5,  600, 600, ScatterCyanMagentaEightLevelKernel},
    {5, 4, 4, nS, Sq,  nP, C5,  600, 600, EmptyKernel},
    {6, 4, 5, nS, Sq,  nP, C5,  600, 600, nullptr},
    // Methods 5 and 6, two levels, the six-dye product.
    {5, 2, 0, S,  nSq, P,  C5,  600, 600, ScatterSixDyeKernel},  // P12 wins over split and square
    {6, 2, 0, nS, Sq,  P,  C5,  600, 600, ScatterSixDyeSpacedKernel},
    {5, 2, 3, nS, Sq,  P,  C5,  600, 600, EmptyKernel},
    {6, 2, 6, nS, Sq,  P,  C5,  600, 600, EmptyKernel},
    // Square planes.
    {6, 2, 0, S,  Sq,  nP, C5,  600, 300, ScatterPatternDoubleWidthKernel},
    {6, 2, 0, nS, Sq,  nP, C5,  600, 600, SpacedScatterBinaryKernel},
    {5, 2, 0, nS, Sq,  nP, C5,  600, 600, ScatterBinaryKernel},
    {5, 2, 6, nS, Sq,  nP, C5,  600, 600, ScatterBinaryKernel},
    {6, 2, 2, nS, Sq,  nP, C5,  600, 600, ScatterCyanMagentaBinaryKernel},
    {5, 2, 4, nS, Sq,  nP, C5,  600, 600, EmptyKernel},
    // Non-square planes.
    {6, 2, 0, S,  nSq, nP, C5,  1200, 600, SpacedScatterBinaryKernel},
    {5, 2, 0, nS, nSq, nP, C5,  1200, 600, ScatterThirdsBinaryKernel},
    {5, 2, 0, nS, nSq, nP, C5,  600, 1200, ScatterPatternBinaryKernel},  // HK decides for black
    {6, 2, 6, nS, nSq, nP, C5,  600, 1200, ScatterThirdsBinaryKernel},
    {5, 2, 6, nS, nSq, nP, C5,  1200, 600, ScatterPatternBinaryKernel},  // HC decides for yellow
    {5, 2, 2, nS, nSq, nP, C5,  600, 600, ScatterCyanMagentaBinaryKernel},
    {6, 2, 4, nS, nSq, nP, C5,  600, 600, EmptyKernel},
    {5, 2, 1, nS, Sq,  nP, C5,  600, 600, nullptr},
    {6, 2, 5, nS, nSq, nP, C5,  600, 600, nullptr},
    // Methods 9 and above.
    {9, 2, 0, nS, Sq,  nP, C5,  600, 600, nullptr},
    {9, 4, 2, nS, Sq,  nP, C5,  600, 600, nullptr},
};
// clang-format on

TEST(KernelSelection, DecisionTable) {
  for (const Case& c : kCases) {
    KernelQuery q{c.method, c.levels, c.kind, c.split, c.square, c.p12, c.cpu5, c.hk, c.hc};
    EXPECT_EQ(KernelName(ChooseKernel(q)), KernelName(c.expected))
        << "method " << c.method << " levels " << c.levels << " kind " << c.kind << " split " << c.split << " square "
        << c.square << " P12 " << c.p12 << " cpu5 " << c.cpu5 << " HK " << c.hk << " HC " << c.hc;
  }
}

// SelectKernel reads its inputs from the World and the plane: the six-dye
// product is product 12 with six configured dyes, the processor code 5.
TEST(KernelSelection, ReadsWorldAndPlane) {
  HandWorld w;
  HalftonePlane plane{};
  plane.levels = 2;
  plane.kind = 0;
  plane.squarePixels = 1;

  w->halftoneMethod = 5;
  w->config.productType = 12;
  w->config.dyeCount = 6;
  SelectKernel(w.get(), &plane);
  EXPECT_EQ(KernelName(plane.kernel), "ScatterSixDyeKernel");
  w->config.dyeCount = 4;  // product 12 with four dyes is no six-dye product
  SelectKernel(w.get(), &plane);
  EXPECT_EQ(KernelName(plane.kernel), "ScatterBinaryKernel");

  w->halftoneMethod = 0;
  w->processorCode = kCpuPacked;
  SelectKernel(w.get(), &plane);
  EXPECT_EQ(KernelName(plane.kernel), "PatternBinaryWideKernel");
  w->processorCode = kCpuPentium;
  SelectKernel(w.get(), &plane);
  EXPECT_EQ(KernelName(plane.kernel), "PatternBinaryStrideKernel");

  w->halftoneMethod = 5;
  w->config.productType = 10;
  plane.squarePixels = 0;
  w->kXRes = 1200;
  SelectKernel(w.get(), &plane);
  EXPECT_EQ(KernelName(plane.kernel), "ScatterThirdsBinaryKernel");
  w->splitResolutionMode = 1;
  plane.levels = 4;
  plane.kind = 4;
  SelectKernel(w.get(), &plane);
  EXPECT_EQ(KernelName(plane.kernel), "EmptyKernel");  // magenta never runs a kernel of its own
}

}  // namespace
}  // namespace bandtest
