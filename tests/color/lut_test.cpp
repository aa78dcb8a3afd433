// Interpolation, cache and odd-value dither.
#include <gtest/gtest.h>

#include <random>

#include "color/color.h"
#include "color/converter.h"
#include "color/test_support.h"

namespace {

using colortest::BuildTetraOffsets;
using colortest::Node;
using colortest::Pack;
using colortest::RandomLut;
using colortest::ReferenceInterpolate;
using tarvisk::CachedLookup;
using tarvisk::LutInterpolate;

// Entry e packs three 3-bit fractions, red in the top bits. Word 0 belongs to sample 0, which is
// displaced on every axis because 0 <= fraction holds for each value, so it is always 1156 + 68 +
// 4 = 1228.
TEST(TetraOffsets, WordZeroIsTheFarCornerAndEveryEntryHasItsFractions) {
  const auto table = BuildTetraOffsets();
  for (int e = 0; e < 512; ++e) {
    EXPECT_EQ(table[e * 8], 1228);
    // Along red, (fR + 1) of the eight samples are displaced.
    int displacedRed = 0;
    // Comparing with 1156 isolates the red step, since green and blue together add at most 68 + 4
    // = 72.
    for (int j = 0; j < 8; ++j) displacedRed += table[e * 8 + j] >= 1156;
    EXPECT_EQ(displacedRed, (e >> 6) + 1);
  }
}

// Channel 255 gives cell 15 and fraction 7, so all eight samples move on to node 16, the last of
// 17 per axis. Eight equal values divided by 8 leave no rounding error.
TEST(LutInterpolate, WhiteIsTheLastNodeExactly) {
  const auto offsets = BuildTetraOffsets();
  for (uint32_t seed : {1u, 2u, 3u}) {
    const auto lut = RandomLut(seed);
    EXPECT_EQ(LutInterpolate(Pack(255, 255, 255), offsets.data(), lut.data()), Node(lut, 16, 16, 16));
  }
}

TEST(LutInterpolate, BlackTakesOneEighthOfTheNextNode) {
  const auto offsets = BuildTetraOffsets();
  const auto lut = RandomLut(7);
  const uint32_t n0 = Node(lut, 0, 0, 0), n1 = Node(lut, 1, 1, 1);
  uint32_t expected = 0;
  for (int lane = 0; lane < 4; ++lane) {
    // With all fractions 0 only sample 0 is displaced: seven samples read node 0 and one reads
    // (1,1,1). The division truncates per byte, so a = 10 and b = 20 give 90 / 8 = 11.
    const uint32_t a = (n0 >> (8 * lane)) & 255, b = (n1 >> (8 * lane)) & 255;
    expected |= ((7 * a + b) / 8) << (8 * lane);
  }
  EXPECT_EQ(LutInterpolate(0, offsets.data(), lut.data()), expected);
}

TEST(LutInterpolate, MatchesDirectCornerSumsAndIgnoresBitZeroAndHighBits) {
  const auto offsets = BuildTetraOffsets();
  const auto lut = RandomLut(11);
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t p = rng() & 0xFFFFFF;
    const uint32_t got = LutInterpolate(p, offsets.data(), lut.data());
    ASSERT_EQ(got, ReferenceInterpolate(p, lut)) << std::hex << p;
    // Bit 0 of a channel enters neither the cell (value >> 4) nor the fraction ((value >> 1) & 7):
    // 100 and 101 both give cell 6, fraction 2.
    EXPECT_EQ(LutInterpolate(p ^ 0x010101, offsets.data(), lut.data()), got);
    EXPECT_EQ(LutInterpolate(p | 0xAB000000u, offsets.data(), lut.data()), got);
  }
}

// Eight samples of 255 add up to 2040, which needs 11 bits, so sums kept side by side in one word
// must leave room between the bytes. The result must still be 2040 / 8 = 255 in each.
TEST(LutInterpolate, FullLanesDoNotCarryIntoTheirNeighbours) {
  const auto offsets = BuildTetraOffsets();
  std::vector<uint8_t> lut(tarvisk::kLutBytes, 255);
  for (uint32_t p : {0u, 0x808080u, 0x123456u, 0xFFFFFFu})
    EXPECT_EQ(LutInterpolate(p, offsets.data(), lut.data()), 0xFFFFFFFFu);
}

// The cache is a flat array of key and value pairs. Key 0 is a real key, that of black, and black
// maps to entry 0, so only that entry needs the empty key. A colour that maps elsewhere has a
// nonzero key and cannot match a zeroed one.
struct CacheFixture : ::testing::Test {
  std::vector<uint16_t> offsets = BuildTetraOffsets();
  std::vector<uint8_t> lut = RandomLut(21);
  std::vector<uint32_t> cache = std::vector<uint32_t>(tarvisk::kColorCacheEntries * 2, 0);
  void SetUp() override { cache[0] = tarvisk::kColorCacheEmptyKey; }
};

TEST_F(CacheFixture, BlackFirstIsComputedNotTakenForTheZeroEntry) {
  const uint32_t expected = LutInterpolate(0, offsets.data(), lut.data());
  // If the interpolation itself gave 0, a false hit on the zeroed value would look correct and the
  // test would prove nothing.
  ASSERT_NE(expected, 0u);
  EXPECT_EQ(CachedLookup(0, cache.data(), offsets.data(), lut.data()), expected);
  EXPECT_EQ(cache[0], 0u);
  EXPECT_EQ(cache[1], expected);
}

TEST_F(CacheFixture, BitZeroSharesAnEntryAndCollisionsEvict) {
  const uint32_t p = Pack(101, 40, 200);
  const uint32_t v = CachedLookup(p, cache.data(), offsets.data(), lut.data());
  // Bits 1 to 4 of each channel form the index: 2 * 256 + 4 * 16 + 4 = 580, so the key is at word
  // 1160 and the value follows it.
  const uint32_t index = ((101 >> 1) & 15) * 256 + ((40 >> 1) & 15) * 16 + ((200 >> 1) & 15);
  EXPECT_EQ(cache[2 * index], p & 0xFEFEFEu);
  EXPECT_EQ(CachedLookup(Pack(100, 41, 201), cache.data(), offsets.data(), lut.data()), v);
  // Same bits 1..4, different upper bits: the newer colour takes the entry.
  const uint32_t q = Pack(101 ^ 0x40, 40, 200);
  EXPECT_EQ(CachedLookup(q, cache.data(), offsets.data(), lut.data()), LutInterpolate(q, offsets.data(), lut.data()));
  EXPECT_EQ(cache[2 * index], q & 0xFEFEFEu);
  // The entry now belongs to q, so p misses and is interpolated again, to the same value.
  EXPECT_EQ(CachedLookup(p, cache.data(), offsets.data(), lut.data()), v);
}

TEST_F(CacheFixture, RandomColoursAlwaysGiveTheInterpolation) {
  std::mt19937 rng(9);
  for (int i = 0; i < 50000; ++i) {
    // Few distinct values so that hits, misses and evictions all happen.
    const uint32_t p = Pack(rng() % 24 * 11, rng() % 24 * 11, rng() % 24 * 11);
    ASSERT_EQ(CachedLookup(p, cache.data(), offsets.data(), lut.data()), LutInterpolate(p, offsets.data(), lut.data()));
  }
}

TEST(OddValueDither, ToggleAlternatesOddValuesOnly) {
  tarvisk::InterleavedRgbConverter converter;
  converter.ditherEnabled = 1;
  std::vector<uint32_t> reds;
  // Green and blue are 0, so the shift leaves red alone. The first odd value passes as it is and
  // sets the toggle; the next gains 1 and clears it.
  for (int i = 0; i < 6; ++i) reds.push_back(tarvisk::OddValueDither(&converter, 101, 0, 0) >> 16);
  EXPECT_EQ(reds, (std::vector<uint32_t>{101, 102, 101, 102, 101, 102}));

  // 255 and even values pass unchanged and leave the toggle where it was.
  tarvisk::InterleavedRgbConverter other;
  // Adding 1 to 255 would carry into the neighbouring channel of the packed result, which is why
  // 255 is left out although it is odd.
  EXPECT_EQ(tarvisk::OddValueDither(&other, 101, 255, 64), Pack(101, 255, 64));
  EXPECT_EQ(other.ditherToggles[0], 1);
  EXPECT_EQ(other.ditherToggles[1], 0);
  EXPECT_EQ(other.ditherToggles[2], 0);
  EXPECT_EQ(tarvisk::OddValueDither(&other, 254, 255, 64), Pack(254, 255, 64));
  EXPECT_EQ(other.ditherToggles[0], 1);
  // Each channel has its own toggle.
  EXPECT_EQ(tarvisk::OddValueDither(&other, 3, 5, 7), Pack(4, 5, 7));
  // The call before cleared the red toggle and set the other two, so now red passes and green and
  // blue gain 1.
  EXPECT_EQ(tarvisk::OddValueDither(&other, 3, 5, 7), Pack(3, 6, 8));
}

}  // namespace
