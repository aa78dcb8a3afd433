// The joint cyan/magenta kernels and the split-resolution black kernel
// against their previous straightforward forms on many random rows: every
// member, both directions, both rows of a doubled row, zero samples and
// blank runs, error rows that wrap.

#include <gtest/gtest.h>

#include "equivalence_rig.h"
#include "reference_cyan_magenta.h"
#include "reference_split_resolution.h"

namespace kjtest {
namespace {

struct CmMember {
  const char* name;
  HalftoneKernel optimized;
  HalftoneKernel previous;
};

const CmMember kCmMembers[] = {
    {"binary", tarvisk::ScatterCyanMagentaBinaryKernel, previous_cm::ScatterCyanMagentaBinaryKernel},
    {"four-level", tarvisk::ScatterCyanMagentaFourLevelKernel, previous_cm::ScatterCyanMagentaFourLevelKernel},
    {"eight-level", tarvisk::ScatterCyanMagentaEightLevelKernel, previous_cm::ScatterCyanMagentaEightLevelKernel},
};

TEST(CyanMagentaEquivalence, SameBitsAndErrorsAsThePreviousFormOnRandomRows) {
  for (const CmMember& member : kCmMembers) {
    int bits = 0;
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
      bits += ExpectSameRow(seed, member.optimized, member.previous, static_cast<int>(seed % 6), 1, member.name);
      if (::testing::Test::HasFailure()) return;  // one failing row says enough
    }
    EXPECT_GT(bits, 10000) << member.name << ": the rows must print";
  }
}

// The black rows are twice as wide: two output bytes per group.
TEST(ScatterPatternDoubleWidthEquivalence, SameCellsAndErrorsAsThePreviousFormOnRandomRows) {
  int bits = 0;
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    bits += ExpectSameRow(seed, tarvisk::ScatterPatternDoubleWidthKernel,
                          previous_split::ScatterPatternDoubleWidthKernel, static_cast<int>(seed % 6), 2,
                          "double width");
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(bits, 10000);
}

}  // namespace
}  // namespace kjtest
