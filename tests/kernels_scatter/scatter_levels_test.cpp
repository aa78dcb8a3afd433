// Multi-level tone-table error diffusion on hand-made rows.
#include <gtest/gtest.h>

#include "kernels_scatter/scatter_rig.h"

namespace tarvisk::testing {
namespace {

// Four levels: the threshold is the noise value shifted right once (an
// arithmetic shift: -5 gives -3); only the two low bits of the level are
// written, so level 4 prints nothing and level 5 prints as level 1.
TEST(ScatterFourLevel, HalvedThresholdAndTwoLowBitsOfTheLevel) {
  ScatterRig rig({200, 201, 202, 203, 204, 205, 206, 207});
  SetEntry(rig.tone, 200, 4, 0, 50, 0);    // level 4, no dot
  SetEntry(rig.tone, 201, 4, 30, 30, 30);  // 30 >= 30 >> 1: level 5, prints as 1
  SetEntry(rig.tone, 202, 6, 0, 1, 0);     // level 6: out1 only
  SetEntry(rig.tone, 203, 7, 0, 1, 0);     // level 7: both
  SetEntry(rig.tone, 204, 0, 20, 20, 20);  // 20 >= 41 >> 1: level 1
  SetEntry(rig.tone, 205, 0, 19, 19, 19);  // 19 < 20: level 0, 9 down, 10 on
  SetEntry(rig.tone, 206, 2, 0, 5, 0);     // 10: level 2, 5 down, 5 on
  SetEntry(rig.tone, 207, 0, 0, 10, 0);    // -8 + 5 = -3 >= -5 >> 1 = -3: level 1
  rig.noise[1] = 30;
  rig.noise[4] = 41;
  rig.noise[5] = 41;
  rig.noise[7] = -5;
  Errors before(8, 0);
  before[7] = -8;
  rig.SetEntries(before);
  rig.plane().secondRow = 1;  // not looked at
  rig.Run(ScatterFourLevelKernel);
  EXPECT_EQ(rig.out[0], Bytes{0x59});
  EXPECT_EQ(rig.out[1], Bytes{0x32});
  EXPECT_EQ(rig.out[2], Bytes{0x00});
  EXPECT_EQ(rig.Entries(), (Errors{0, 0, 0, 0, 0, 9, 5, -7}));
}

// Eight levels: the noise value shifted right twice (5 gives 1, -5 gives -2)
// and three bit planes.
TEST(ScatterEightLevel, QuarteredThresholdAndThreeBitPlanes) {
  ScatterRig rig({200, 201, 202, 203, 204, 0, 206, 207});
  SetEntry(rig.tone, 0, 3, 40, 36, 40);    // a zero sample: none of this is used
  SetEntry(rig.tone, 200, 4, 0, 1, 0);     // level 4: out2
  SetEntry(rig.tone, 201, 6, 1, 37, 1);    // 1 >= 5 >> 2: level 7, -36 -> -18|-18
  SetEntry(rig.tone, 202, 0, 19, 36, 19);  // -18 + 19 = 1 >= 6 >> 2: level 1, -35 -> -18|-17
  SetEntry(rig.tone, 203, 4, 16, 36, 16);  // -17 + 16 = -1 < 7 >> 2: level 4, -1|0
  SetEntry(rig.tone, 204, 4, 2, 37, 2);    // 2 >= 8 >> 2: level 5, -35 -> -18|-17; zero: -17 -> -9|-8
  SetEntry(rig.tone, 206, 2, 10, 36, 10);  // -8 + 10 = 2 >= -5 >> 2: level 3, -34 -> -17|-17
  SetEntry(rig.tone, 207, 1, 15, 36, 15);  // -17 + 15 = -2 >= -2: level 2, -38 -> -19
  const int16_t noise[8] = {32000, 5, 6, 7, 8, -100, -5, -5};
  std::copy(noise, noise + 8, rig.noise.begin());
  rig.Run(ScatterEightLevelKernel);
  EXPECT_EQ(rig.out[0], Bytes{0x6A});
  EXPECT_EQ(rig.out[1], Bytes{0x43});
  EXPECT_EQ(rig.out[2], Bytes{0xD8});
  EXPECT_EQ(rig.Entries(), (Errors{0, -18, -18, -1, -18, -9, -17, -19}));
}

// With the four-level rule table (like 703) a sample of 255 has base 2 and
// fraction 84: it reaches level 3 only when 84 reaches the halved noise.
TEST(ScatterFourLevel, FullSampleReachesTopLevelOnlyAtHalvedNoise) {
  struct Case {
    int16_t noise;
    uint8_t out0, out1;
  };
  const Case cases[] = {{168, 0x80, 0x80}, {169, 0x80, 0x80}, {170, 0x00, 0x80}, {5, 0x80, 0x80}};
  for (const auto& c : cases) {
    ScatterRig rig({255, 0, 0, 0, 0, 0, 0, 0});
    rig.tone = FourLevelTone();
    rig.noise[0] = c.noise;
    rig.Run(ScatterFourLevelKernel);
    EXPECT_EQ(rig.out[0], Bytes{c.out0}) << c.noise;
    EXPECT_EQ(rig.out[1], Bytes{c.out1}) << c.noise;
  }
}

}  // namespace
}  // namespace tarvisk::testing
