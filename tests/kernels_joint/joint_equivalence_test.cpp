// The joint cyan/magenta kernels and the split-resolution black kernel
// against their previous straightforward forms on many random rows: every
// member, both directions, both rows of a doubled row, zero samples and
// blank runs, error rows that wrap.

#include <gtest/gtest.h>

#include "equivalence_rig.h"
#include "reference_cyan_magenta.h"
#include "reference_six_dye.h"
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

// A configuration that lacks a dye kind leaves its role at plane 0, so two
// roles may name one plane: sometimes make them so.
void AliasRoles(EqRow& r, std::mt19937& gen) {
  if (gen() % 6 != 0) return;
  const int from = static_cast<int>(gen() % 6);
  const int to = static_cast<int>(gen() % 6);
  r.roles.role[to] = r.roles.role[from];
}

// The pair kernel reads the lower black row as the black kernel wrote it
// (twice as wide as the colour rows), and its modes from the table.  The
// tweak makes black dots dense or sparse, gives the black plane a longer,
// shorter or no row, fills the mode table in blocks like the shipped one or
// at random with entries outside 0..3, or drops it.
void PairTweak(EqRow& r, std::mt19937& gen) {
  AliasRoles(r, gen);
  const int black = r.roles.role[tarvisk::RoleBlack];
  // A black plane that is also the cyan or magenta plane keeps the row's count.
  const bool ownBlack =
      black != r.roles.role[tarvisk::RoleCyan] && black != r.roles.role[tarvisk::RoleMagenta];
  auto& lower = r.plane[black].out[1];
  const int density = static_cast<int>(gen() % 4);  // 0: as made, else about density / 4 of the cells
  if (density != 0) {
    for (auto& v : lower) {
      uint8_t b = 0;
      for (int bit = 0; bit < 8; ++bit) b = static_cast<uint8_t>(b << 1 | (static_cast<int>(gen() % 4) < density));
      v = b;
    }
  }
  switch (ownBlack ? gen() % 5 : 4) {
    case 0: r.countOf[black] = 2 * r.count; break;  // as the split mode lays it out
    case 1: r.countOf[black] = static_cast<int>(gen() % (r.count + 1)); break;
    case 2: r.countOf[black] = 0; break;
    default: break;  // the row's count
  }
  switch (gen() % 4) {
    case 0:
      for (auto& m : r.modes) m = static_cast<uint8_t>(gen() % 8);
      break;
    case 1:
      for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 16; ++col)
          r.modes[16 * row + col] = static_cast<uint8_t>(row + col < 12 ? 3 : (row * 3 + col) % 4);
      }
      break;
    case 2:
      r.noModeTable = gen() % 3 == 0;
      break;
    default: break;  // 0..3 at random
  }
}

TEST(CyanMagentaPairEquivalence, SameBitsAndErrorsAsThePreviousFormOnRandomRows) {
  int bits = 0;
  for (uint32_t seed = 1; seed <= 4000; ++seed) {
    bits += ExpectSameRow(seed, tarvisk::CyanMagentaPairKernel, previous_split::CyanMagentaPairKernel,
                          static_cast<int>(seed % 6), 2, "pair", PairTweak);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(bits, 10000);
}

// The six-dye kernels read and write the distance rows too: the tweak gives
// them states anywhere from a drop just made to saturated, and rows of
// samples 1 and 2 (white to the plain kernel, not to the spaced one).
void SixDyeTweak(EqRow& r, std::mt19937& gen) {
  const int distanceKind = static_cast<int>(gen() % 3);
  for (auto& b : r.plane) {
    if (distanceKind == 1) {
      for (auto& d : b.distance) d = static_cast<uint8_t>(gen());
    } else if (distanceKind == 2) {
      for (auto& d : b.distance) d = static_cast<uint8_t>(gen() % 4 == 0 ? 255 : gen() % 40);
    }
    if (gen() % 4 == 0) {
      for (int x = 0; x < r.count; ++x) {
        if (b.input[x] != 0 && gen() % 2 == 0) b.input[x] = static_cast<uint8_t>(1 + gen() % 2);
      }
    }
  }
  AliasRoles(r, gen);
}

struct SixDyeMember {
  const char* name;
  HalftoneKernel optimized;
  HalftoneKernel previous;
};

const SixDyeMember kSixDyeMembers[] = {
    {"six-dye", tarvisk::ScatterSixDyeKernel, previous_six_dye::ScatterSixDyeKernel},
    {"six-dye spaced", tarvisk::ScatterSixDyeSpacedKernel, previous_six_dye::ScatterSixDyeSpacedKernel},
};

TEST(SixDyeEquivalence, SameCodesErrorsAndDistancesAsThePreviousFormOnRandomRows) {
  for (const SixDyeMember& member : kSixDyeMembers) {
    int bits = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
      bits += ExpectSameRow(seed, member.optimized, member.previous, static_cast<int>(seed % 6), 2, member.name,
                            SixDyeTweak);
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(bits, 10000) << member.name << ": the rows must print";
  }
}

}  // namespace
}  // namespace kjtest
