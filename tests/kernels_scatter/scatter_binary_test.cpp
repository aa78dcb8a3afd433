// Two-level tone-table error diffusion on hand-made rows, with the expected
// errors and dots worked out by hand in the comments.
#include <gtest/gtest.h>

#include <filesystem>

#include "kernels_scatter/scatter_rig.h"
#include "platform/platform.h"

namespace tarvisk::testing {
namespace {

// A zero sample is neither tested nor printed (though its noise threshold
// would fire anything and its base level is odd): its incoming error goes
// half down, half on.  The last sample receives what the zeros passed on.
TEST(ScatterBinary, ZeroSamplePassesItsErrorOn) {
  ScatterRig rig({0, 0, 0, 0, 0, 0, 0, 100});
  SetEntry(rig.tone, 0, 1, 50, 255, 50);
  SetEntry(rig.tone, 100, 0, 101, 255, 101);
  std::fill(rig.noise.begin(), rig.noise.begin() + 256, int16_t(-100));
  rig.noise[7] = 101;
  rig.SetEntries({10, 7, -5, 3, 0, 0, 0, 0});
  rig.Run(ScatterBinaryKernel);
  // v: 10 -> 5|5; 7+5=12 -> 6|6; -5+6=1 -> 0|1; 3+1=4 -> 2|2; 2 -> 1|1; 1 -> 0|1; 1 -> 0|1;
  // last: 0+1+101 = 102 >= 101 fires, 102-255 = -153 -> down -77 (rounded down), on -76.
  EXPECT_EQ(rig.Entries(), (Errors{5, 6, 0, 2, 1, 0, 0, -77}));
  EXPECT_EQ(rig.out[0], Bytes{0x01});
}

// 24 blank samples: the first group in scan order is skipped (zeroing its
// entries and the carry, so the next sample starts at 0 instead of its old
// entry); the last two groups (16 samples or fewer to go) are processed and
// halve the old errors along.  The multi-level kernels share the walk and
// leave their two or three bytes alone as well.
TEST(ScatterBinary, BlankGroupSkippedButLastTwoGroupsProcessed) {
  const Errors after{0,  0,  0,  0,  0,  0,  0,  0,      // skipped
                     0,  14, 22, 27, 29, 31, 33, 34,     // 0 | 29 -> 14|15 | 30+15=45 -> 22|23 ...
                     35, 36, 37, 38, 39, 40, 41, 42};    // carry 36 + 34 = 70 -> 35|35 ...
  struct Case {
    const char* name;
    HalftoneKernel kernel;
  };
  const Case kernels[] = {{"binary", ScatterBinaryKernel},
                          {"four", ScatterFourLevelKernel},
                          {"eight", ScatterEightLevelKernel}};
  for (int16_t parity : {1, 0}) {
    for (const auto& k : kernels) {
      ScatterRig rig(Bytes(24, 0));
      SetEntry(rig.tone, 0, 1, 9, 255, 9);
      Errors before(24), expected(24);
      for (int x = 0; x < 24; ++x) {
        const int scan = parity ? x : 23 - x;  // position in scan order
        before[x] = int16_t(20 + scan);
        expected[x] = after[scan];
      }
      rig.SetEntries(before);
      rig.plane().rowParity = parity;
      for (auto& o : rig.out) std::fill(o.begin(), o.end(), 0x5A);
      rig.Run(k.kernel);
      EXPECT_EQ(rig.Entries(), expected) << k.name << " parity " << parity;
      for (auto& o : rig.out) EXPECT_EQ(o, Bytes(3, 0x5A)) << k.name;
    }
  }
}

// noiseIndex 250: left to right the noise position wraps to 0 before the
// first group, so N[0..7] are used; right to left over 8 samples it starts at
// (250 + 7) mod 256 = 1, wraps to 255 and uses N[255] down to N[248].  The
// thresholds alternate between firing (1) and not (32000) in scan order, and
// N[248..255] hold the alternation backwards, so a missing wrap shows.
TEST(ScatterBinary, NoiseIndex250WrapsInBothDirections) {
  const Bytes samples{100, 120, 90, 110, 100, 130, 80, 100};
  for (int16_t parity : {1, 0}) {
    ScatterRig rig(samples);
    for (int k = 0; k < 8; ++k) {
      rig.noise[k] = k % 2 ? 32000 : 1;
      rig.noise[255 - k] = k % 2 ? 32000 : 1;
    }
    rig.plane().noiseIndex = 250;
    rig.plane().rowParity = parity;
    rig.Run(ScatterBinaryKernel);
    if (parity) {
      // 100 fires: -155 -> -78|-77; -77+120 = 43 -> 21|22; 22+90 = 112 fires: -143 -> -72|-71;
      // -71+110 = 39 -> 19|20; 120 fires -> -68|-67; 63 -> 31|32; 112 fires -> -72|-71; 29 -> 14|15.
      EXPECT_EQ(rig.out[0], Bytes{0xAA});
      EXPECT_EQ(rig.Entries(), (Errors{-78, 21, -72, 19, -68, 31, -72, 14}));
    } else {
      // Scanned from x = 7: 100 fires, 80 not, 130 fires, 100 not, ...
      // 100 fires -> -78|-77; -77+80 = 3 -> 1|2; 2+130 = 132 fires: -123 -> -62|-61;
      // -61+100 = 39 -> 19|20; 20+110 = 130 fires: -125 -> -63|-62; -62+90 = 28 -> 14|14;
      // 14+120 = 134 fires: -121 -> -61|-60; -60+100 = 40 -> 20|20.
      EXPECT_EQ(rig.out[0], Bytes{0x55});
      EXPECT_EQ(rig.Entries(), (Errors{20, -61, 14, -63, 19, -62, 1, -78}));
    }
  }
}

// The tone table with e[1] != e[3]: the shipped table 711 when the tables are
// there, else a hand-made one.
Bytes DirectionalTone() {
  const std::filesystem::path file = std::filesystem::path(TARVISK_SOURCE_DIR) / "data/tables/711.bin";
  if (std::filesystem::exists(file)) {
    TableHandle handle = nullptr;
    const void* data = nullptr;
    EXPECT_EQ(FindTable(kTableType, 711, &handle), 0);
    EXPECT_EQ(LockTable(handle, &data), 0);
    if (data) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      Bytes tone(bytes, bytes + 1024);
      UnlockTable(handle);
      FreeTable(handle);
      return tone;
    }
  }
  Bytes tone = TwoLevelTone();
  for (unsigned s = 2; s < 255; ++s) tone[4 * s + 3] = uint8_t(s / 2);
  return tone;
}

// Left to right an odd position takes e[1] and an even one e[3]; right to
// left they change places.  A lone sample at an odd and at an even position,
// against a threshold between its two fractions, prints in one direction only.
TEST(ScatterBinary, FractionsChangePlacesWithTheScanDirection) {
  const Bytes tone = DirectionalTone();
  unsigned value = 0;
  for (unsigned s = 1; s < 256 && !value; ++s)
    if (tone[4 * s + 1] != tone[4 * s + 3] && tone[4 * s + 1] > 0 && tone[4 * s + 3] > 0) value = s;
  ASSERT_NE(value, 0u);
  const uint8_t* e = &tone[4 * value];
  const int16_t threshold = std::max(e[1], e[3]);
  const unsigned bitE1 = (e[0] + (e[1] >= threshold)) & 1u;  // the level the fraction e[1] gives
  const unsigned bitE3 = (e[0] + (e[3] >= threshold)) & 1u;
  ASSERT_NE(bitE1, bitE3);
  for (int position : {3, 4}) {
    Bytes outputs[2];
    for (int16_t parity : {1, 0}) {
      Bytes samples(8, 0);
      samples[position] = uint8_t(value);
      ScatterRig rig(samples);
      rig.tone = tone;
      std::fill(rig.noise.begin(), rig.noise.begin() + 256, threshold);
      rig.plane().rowParity = parity;
      rig.Run(ScatterBinaryKernel);
      const bool takesE1 = (position % 2 == 1) == (parity == 1);
      EXPECT_EQ(rig.out[0][0], (takesE1 ? bitE1 : bitE3) << (7 - position)) << "position " << position;
      outputs[parity] = rig.out[0];
    }
    EXPECT_NE(outputs[0], outputs[1]);
  }
}

// ScatterThirdsBinaryKernel: nothing at all on a square plane; on a non-square
// one a third of the error goes down (truncated towards zero), e[1] serves
// every position, and blank groups are processed.
TEST(ScatterThirds, NothingOnSquarePlanes) {
  ScatterRig rig({200, 10, 255, 90, 128, 0, 60, 250});
  std::fill(rig.noise.begin(), rig.noise.begin() + 256, int16_t(1));
  const Errors before{-40, 31, 7, -3, 100, 0, 12, 9};
  rig.SetEntries(before);
  rig.Run(ScatterThirdsBinaryKernel);
  EXPECT_EQ(rig.out[0], Bytes{0});
  EXPECT_EQ(rig.Entries(), before);
}

TEST(ScatterThirds, ThirdDownTruncatedFractionE1NoBlankShortcut) {
  Bytes samples(24, 0);
  samples[20] = 100;
  ScatterRig rig(samples);
  rig.plane().squarePixels = 0;
  SetEntry(rig.tone, 100, 0, 60, 255, 10);
  rig.noise[20] = 50;
  Errors before(24, 0);
  before[0] = -10;
  before[1] = 4;
  rig.SetEntries(before);
  rig.Run(ScatterThirdsBinaryKernel);
  // -10 -> -3|-7 (a shift would give -4); 4-7 = -3 -> -1|-2; -2 -> 0|-2 from then on;
  // x = 20 (even) takes e[1] = 60: 58 fires, -197 -> -65|-132; -132 -> -44|-88; -88 -> -29|-59;
  // -59 -> -19|-40.
  Errors expected(24, 0);
  expected[0] = -3, expected[1] = -1;
  expected[20] = -65, expected[21] = -44, expected[22] = -29, expected[23] = -19;
  EXPECT_EQ(rig.Entries(), expected);
  EXPECT_EQ(rig.out[0], (Bytes{0, 0, 0x08}));
}

// A doubled row: the second call writes out1 (the multi-level kernels keep
// their planes) and continues from the error row the first call left.
TEST(ScatterBinary, DoubledRowWritesOut1) {
  const Bytes samples{200, 10, 255, 90, 128, 0, 60, 250, 3, 77, 180, 140, 20, 220, 99, 1};
  ScatterRig once(samples), twice(samples);
  for (int i = 0; i < 256; ++i) once.noise[i] = twice.noise[i] = int16_t(5 + (i * 29) % 64);
  once.plane().noiseIndex = twice.plane().noiseIndex = 77;
  once.Run(ScatterBinaryKernel);
  twice.Run(ScatterBinaryKernel);
  twice.plane().rowParity = 0;
  twice.plane().secondRow = 1;
  twice.Run(ScatterBinaryKernel);
  EXPECT_EQ(twice.out[0], once.out[0]);
  EXPECT_NE(twice.out[1], Bytes(2, 0));
  // The second row alone, from the error row the first left behind.
  ScatterRig second(samples);
  second.noise = once.noise;
  second.SetEntries(once.Entries());
  second.plane().noiseIndex = 77;
  second.plane().rowParity = 0;
  second.Run(ScatterBinaryKernel);
  EXPECT_EQ(twice.out[1], second.out[0]);
  EXPECT_EQ(twice.Entries(), second.Entries());
}

}  // namespace
}  // namespace tarvisk::testing
