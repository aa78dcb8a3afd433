// Colour adjustment in double arithmetic on every build: colours whose
// saturation step ends within a rounding of a truncation, where intermediates
// kept wider than double (the x87 unit of a 32-bit x86 build) give a
// neighbouring byte.
#include <gtest/gtest.h>

#include "color/adjustment.h"

namespace {

struct RoundingCase {
  int colorTemperature, tone, saturation;
  uint8_t in[3];
  uint8_t out[3];
};

TEST(ColorAdjustment, ResultsAreThoseOfDoubleArithmetic) {
  const RoundingCase cases[] = {
      {0, -2, 2, {15, 15, 29}, {3, 3, 23}},        {0, 2, -2, {7, 7, 215}, {57, 57, 157}},
      {-2, -2, -2, {17, 19, 115}, {16, 22, 71}},   {2, 1, -2, {3, 3, 69}, {28, 20, 43}},
      {1, -1, 1, {15, 59, 55}, {12, 48, 36}},      {-1, 1, 2, {11, 13, 31}, {6, 17, 71}},
      {2, 2, 1, {17, 33, 37}, {42, 64, 53}},       {0, -1, -1, {13, 23, 91}, {15, 21, 66}},
  };
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "temperature " << c.colorTemperature << " tone " << c.tone << " saturation "
                                    << c.saturation << " colour " << int(c.in[0]) << "," << int(c.in[1]) << ","
                                    << int(c.in[2]));
    tarvisk::ColorAdjustment adjustment;
    adjustment.SetupAdjustment(c.colorTemperature, c.tone, c.saturation);
    uint8_t r = c.in[0], g = c.in[1], b = c.in[2];
    adjustment.ApplyAdjustment(r, g, b);
    EXPECT_EQ(r, c.out[0]);
    EXPECT_EQ(g, c.out[1]);
    EXPECT_EQ(b, c.out[2]);
  }
}

}  // namespace
