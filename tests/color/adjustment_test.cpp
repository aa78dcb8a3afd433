// Colour adjustment: the curve tables, the pass-through rules and worked
// values of the three steps.
#include "color/adjustment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tarvisk::ColorAdjustment;
namespace curves = tarvisk::curves;

// Checks colour adjustment by comparing converted bytes with known results and with general rules
// such as pass-through and direction of change. Apart from the tests that look at object fields or
// curve tables directly, a case goes through Apply, which sets up a new object and converts one
// colour in place, so no setting leaks from one case into the next. Triple keeps channels as ints,
// so sums do not wrap at 255 and failure messages print numbers rather than characters.
struct Triple {
  int r, g, b;
};

// A new object per call matters because a setup with an out-of-range temperature keeps the white
// of the setup before it. Inputs must lie in 0 to 255: the casts would wrap 256 to 0.
Triple Apply(int ct, int tone, int sat, Triple in) {
  ColorAdjustment adjustment;
  adjustment.SetupAdjustment(ct, tone, sat);
  uint8_t r = static_cast<uint8_t>(in.r), g = static_cast<uint8_t>(in.g), b = static_cast<uint8_t>(in.b);
  adjustment.ApplyAdjustment(r, g, b);
  return {r, g, b};
}

TEST(ColorAdjustment, ConstructionIsTheSourceWhiteWithBothChangesOff) {
  ColorAdjustment a;
  EXPECT_EQ(a.saturationSetting, 0);
  EXPECT_EQ(a.toneSetting, 0);
  EXPECT_EQ(a.whiteX, 0.9504);
  EXPECT_EQ(a.whiteZ, 1.0889);
  a.SetupAdjustment(-2, 1, 2);
  EXPECT_EQ(a.whiteX, 0.9685);
  EXPECT_EQ(a.whiteZ, 1.3123);
  // Compares addresses, not contents, so the curve accessors must hand out the same storage on
  // repeated calls; returning a fresh copy would fail here.
  EXPECT_EQ(a.channelCurve, curves::Tone(1).data());
  EXPECT_EQ(a.saturationCurve, curves::Saturation(2).data());
  a.SetupAdjustment(5, -9, 3);  // out of range: white kept, identity curves
  // The white is still that of temperature -2 from the setup above, whereas the curves do not keep
  // their earlier tables but fall back to identity.
  EXPECT_EQ(a.whiteX, 0.9685);
  EXPECT_EQ(a.channelCurve, curves::Identity().data());
  EXPECT_EQ(a.saturationCurve, curves::Identity().data());
  // The setting is stored as given, unclamped, even though the curve chosen for it is the
  // identity.
  EXPECT_EQ(a.toneSetting, -9);
}

TEST(ColorAdjustment, CurveTablesHaveTheGivenEntries) {
  EXPECT_EQ(curves::Tone(2)[128], 154);
  EXPECT_EQ(curves::Tone(-2)[128], 96);
  EXPECT_EQ(curves::Saturation(2)[128], 191);
  EXPECT_EQ(curves::Saturation(-2)[128], 64);
  // First steps of the digit strings: tone +2 starts 8, 4, 3; tone -1 starts 0, 1, 1, 1, 0.
  EXPECT_EQ(curves::Tone(2)[1], 8);
  // Entry i is the sum of the first i digits: 8 + 4 + 3 = 15 here, and 0 + 1 + 1 + 1 + 0 = 3 for
  // entry 5 of tone -1 below.
  EXPECT_EQ(curves::Tone(2)[3], 15);
  EXPECT_EQ(curves::Tone(-1)[5], 3);
  for (int s : {-2, -1, 1, 2}) {
    for (const auto* t : {&curves::Tone(s), &curves::Saturation(s)}) {
      EXPECT_EQ((*t)[0], 0);
      EXPECT_EQ((*t)[255], 255);
      // Starts at 1 because each entry is compared with the one before it; a drop would make a
      // brighter input come out darker.
      for (int i = 1; i < 256; ++i) ASSERT_GE((*t)[i], (*t)[i - 1]);
    }
  }
  // Raising saturation never lowers an entry, lowering it never raises one.
  for (int i = 0; i < 256; ++i) {
    EXPECT_GE(curves::Saturation(1)[i], i);
    EXPECT_GE(curves::Saturation(2)[i], curves::Saturation(1)[i]);
    EXPECT_LE(curves::Saturation(-1)[i], i);
    EXPECT_LE(curves::Saturation(-2)[i], curves::Saturation(-1)[i]);
  }
}

TEST(ColorAdjustment, PrimariesBlackAndWhitePassThroughEverySetting) {
  // Each of these colours has at least one channel at 0 or 255, and that alone must leave all
  // three channels as they were, so (90, 40, 0) keeps its 90 and 40 too.
  const Triple fixed[] = {{0, 128, 255}, {255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {17, 255, 200}, {90, 40, 0}};
  // The loops run one step past -2 and 2 at both ends, so the rule is also held for settings that
  // select no curve: 343 combinations for each colour.
  for (int ct = -3; ct <= 3; ++ct)
    for (int tone = -3; tone <= 3; ++tone)
      for (int sat = -3; sat <= 3; ++sat)
        for (Triple t : fixed) {
          const Triple out = Apply(ct, tone, sat, t);
          ASSERT_TRUE(out.r == t.r && out.g == t.g && out.b == t.b) << ct << " " << tone << " " << sat;
        }
}

// Stops short of 0 and 255, which pass through by the rule tested above; the grays between them go
// through the saturation arithmetic and must come back exact, without a rounding step of one.
TEST(ColorAdjustment, GraysComeThroughSaturationUnchanged) {
  for (int sat = -2; sat <= 2; ++sat)
    for (int g = 1; g < 255; ++g) {
      const Triple out = Apply(0, 0, sat, {g, g, g});
      ASSERT_TRUE(out.r == g && out.g == g && out.b == g) << "saturation " << sat << " gray " << g;
    }
}

// With temperature and saturation at 0 a gray comes out as the tone table's own entry, so 154 and
// 96 are the values of entry 128 checked earlier.
TEST(ColorAdjustment, ToneMovesMiddleGray) {
  const Triple up = Apply(0, 2, 0, {128, 128, 128});
  const Triple down = Apply(0, -2, 0, {128, 128, 128});
  EXPECT_TRUE(up.r == 154 && up.g == 154 && up.b == 154);
  EXPECT_TRUE(down.r == 96 && down.g == 96 && down.b == 96);
}

TEST(ColorAdjustment, SaturationMovesColourfulnessTheWayItsSignSays) {
  // Gives 0 for a gray and 1 when a channel is 0; (20, 20, 63) gives 1 - 60 / 103, about 0.42. The
  // sum must not be 0, and the 3.0 keeps the division out of integers.
  auto chroma = [](Triple t) {
    const int sum = t.r + t.g + t.b;
    return 1.0 - 3.0 * std::min({t.r, t.g, t.b}) / sum;
  };
  // Counts clear increases, since an adjustment that changed nothing would pass both tolerance
  // checks below.
  int moved = 0;
  for (int r = 20; r < 240; r += 37)
    for (int g = 20; g < 240; g += 41)
      for (int b = 20; b < 240; b += 43) {
        const Triple in{r, g, b};
        if (r == g && g == b) continue;
        const Triple more = Apply(0, 0, 2, in), less = Apply(0, 0, -2, in);
        // The 0.02 leaves room for rounding the channels to bytes, which can shift the ratio
        // slightly the wrong way.
        EXPECT_GE(chroma(more) + 0.02, chroma(in));
        EXPECT_LE(chroma(less) - 0.02, chroma(in));
        moved += chroma(more) > chroma(in) + 0.05;
      }
  EXPECT_GT(moved, 50);
}

// Reference values computed from the same rules by an independent
// transcription in double precision.
struct Worked {
  int r, g, b, ct, tone, sat, wr, wg, wb;
};
// Groups of rows take tone, saturation and temperature singly, then combined. Rows with tone 7, or
// with temperature 9 and saturation 3, are out of range and expect their input back.
const Worked kWorked[] = {
    {61, 152, 140, 0, 2, 0, 92, 174, 164},    {34, 95, 235, 0, 2, 0, 63, 125, 239},
    {155, 122, 161, 0, 2, 0, 176, 149, 181},  {149, 17, 156, 0, 2, 0, 171, 41, 177},
    {4, 233, 215, 0, -2, 0, 2, 222, 197},     {121, 67, 142, 0, -2, 0, 89, 42, 110},
    {60, 50, 184, 0, -2, 0, 37, 29, 158},     {121, 139, 215, 0, -2, 0, 89, 107, 197},
    {141, 122, 102, 0, 0, 2, 170, 122, 73},   {164, 221, 39, 0, 0, 2, 168, 236, 19},
    {60, 163, 39, 0, 0, 2, 49, 193, 20},      {223, 238, 134, 0, 0, 2, 249, 255, 67},
    {100, 190, 4, 0, 0, -2, 100, 185, 10},    {172, 199, 17, 0, 0, -2, 162, 183, 43},
    {41, 195, 246, 0, 0, -2, 101, 178, 203},  {152, 11, 78, 0, 0, -2, 135, 27, 79},
    {200, 8, 211, 0, 0, 1, 201, 7, 212},      {222, 69, 122, 0, 0, 1, 243, 52, 118},
    {153, 185, 236, 0, 0, 1, 125, 180, 255},  {225, 100, 183, 0, 0, 1, 244, 76, 188},
    {202, 236, 110, 0, 0, -1, 197, 222, 129}, {102, 187, 206, 0, 0, -1, 118, 181, 195},
    {148, 114, 247, 0, 0, -1, 153, 128, 228}, {240, 35, 225, 0, 0, -1, 225, 62, 213},
    {94, 25, 10, -2, 0, 0, 95, 24, 12},       {35, 127, 56, -2, 0, 0, 32, 126, 70},
    {67, 248, 173, -2, 0, 0, 56, 247, 214},   {112, 200, 161, -2, 0, 0, 102, 198, 199},
    {219, 78, 108, 2, 0, 0, 238, 74, 76},     {130, 214, 99, 2, 0, 0, 150, 210, 65},
    {147, 90, 137, 2, 0, 0, 168, 86, 98},     {150, 105, 150, 2, 0, 0, 173, 101, 108},
    {60, 232, 87, -1, 1, 0, 66, 234, 117},    {175, 235, 238, -1, 1, 0, 167, 238, 255},
    {8, 220, 72, -1, 1, 0, 10, 224, 101},     {254, 156, 172, -1, 1, 0, 241, 167, 205},
    {179, 42, 179, 1, -1, 2, 187, 15, 144},   {221, 84, 247, 1, -1, 2, 246, 31, 212},
    {139, 232, 147, 1, -1, 2, 79, 253, 67},   {146, 27, 183, 1, -1, 2, 147, 8, 147},
    {168, 55, 163, 2, 2, -2, 195, 115, 120},  {213, 253, 147, 2, 2, -2, 253, 228, 135},
    {69, 73, 32, 2, 2, -2, 107, 93, 52},      {17, 124, 219, 2, 2, -2, 117, 141, 132},
    {164, 254, 124, -2, -2, 2, 117, 252, 62}, {23, 89, 205, -2, -2, 2, 0, 57, 232},
    {18, 106, 230, -2, -2, 2, 0, 73, 255},    {39, 6, 76, -2, -2, 2, 18, 2, 61},
    {110, 197, 107, 0, 7, 0, 110, 197, 107},  {224, 31, 12, 0, 7, 0, 224, 31, 12},
    {155, 158, 195, 0, 7, 0, 155, 158, 195},  {12, 97, 184, 0, 7, 0, 12, 97, 184},
    {151, 85, 142, 9, 0, 3, 151, 85, 142},    {226, 237, 252, 9, 0, 3, 226, 237, 252},
    {72, 130, 61, 9, 0, 3, 72, 130, 61},      {10, 80, 2, 9, 0, 3, 10, 80, 2},
    {128, 128, 128, -2, 0, 0, 121, 126, 157}, {128, 128, 128, -1, 0, 0, 119, 128, 145},
    {128, 128, 128, 1, 0, 0, 140, 126, 104},  {128, 128, 128, 2, 0, 0, 149, 124, 90},
    {64, 64, 64, -2, 0, 0, 60, 63, 78},       {64, 64, 64, -1, 0, 0, 59, 64, 72},
    {64, 64, 64, 1, 0, 0, 70, 63, 52},        {64, 64, 64, 2, 0, 0, 74, 62, 45},
    {200, 200, 200, -2, 0, 0, 189, 198, 246}, {200, 200, 200, -1, 0, 0, 186, 201, 227},
    {200, 200, 200, 1, 0, 0, 219, 197, 162},  {200, 200, 200, 2, 0, 0, 233, 195, 142},
};

TEST(ColorAdjustment, WorkedValuesOfAllThreeSteps) {
  for (const Worked& w : kWorked) {
    const Triple out = Apply(w.ct, w.tone, w.sat, {w.r, w.g, w.b});
    EXPECT_TRUE(out.r == w.wr && out.g == w.wg && out.b == w.wb)
        << "(" << w.r << "," << w.g << "," << w.b << ") ct " << w.ct << " tone " << w.tone << " sat " << w.sat
        << " -> (" << out.r << "," << out.g << "," << out.b << ")";
  }
}

// Checks direction only, not amounts: for gray 128 the table above has (121, 126, 157) at -2 and
// (149, 124, 90) at 2.
TEST(ColorAdjustment, WarmAndCoolWhitesTintGrayOppositeWays) {
  for (int g : {40, 128, 220}) {
    const Triple cool = Apply(-2, 0, 0, {g, g, g}), warm = Apply(2, 0, 0, {g, g, g});
    EXPECT_GT(cool.b, cool.r) << g;
    EXPECT_GT(warm.r, warm.b) << g;
  }
}

}  // namespace
