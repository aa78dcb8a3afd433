// SpacedScatterBinaryKernel against its previous straightforward form on many
// random rows: both resolutions, with and without a partner (also a partner
// whose rows do not cover the plane), faint samples, blank runs longer and
// shorter than the look-ahead, distances on both sides of the cap, error rows
// that wrap, noise positions, matrix periods and phases.  Every buffer is
// compared with the bytes around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernels/kernels.h"
#include "reference_spaced.h"

namespace tarvisk::spacing_test {
namespace {

constexpr int kSlack = 16;  // entries around every row, filled at random too

std::vector<uint8_t> RandomSamples(std::mt19937& gen, int count, int blankPercent) {
  std::vector<uint8_t> row(count + 32, 0);  // the look-ahead never reads past the row; pad anyway
  std::uniform_int_distribution<int> pct(0, 99), kind(0, 5), run(1, 40), any(0, 255);
  for (int x = 0; x < count;) {
    const bool blank = pct(gen) < blankPercent;
    const int k = kind(gen);
    const int len = blank ? run(gen) : run(gen) / 2 + 1;
    const int flat = any(gen);
    for (int i = 0; i < len && x < count; ++i, ++x) {
      int v = 0;
      if (!blank) {
        switch (k) {
          case 0: v = any(gen) % 5; break;                // faint and the first added values
          case 1: v = 1 + any(gen) % 50; break;           // highlights, around the partner limit
          case 2: v = flat; break;                        // flat run
          case 3: v = (x & 1) ? 0 : any(gen); break;      // every other sample blank
          case 4: v = 126 + any(gen) % 5; break;          // around the noise scaling limit
          default: v = any(gen); break;
        }
      }
      row[x] = static_cast<uint8_t>(v);
    }
  }
  return row;
}

struct Buffers {
  std::array<std::vector<uint8_t>, 2> input;
  std::array<std::vector<int16_t>, 2> error;
  std::array<std::vector<uint8_t>, 2> distance;
  std::array<std::vector<uint8_t>, 2> out0, out1;
  std::vector<uint8_t> matrix, matrixAlt;
  std::vector<int16_t> noise;

  bool operator==(const Buffers&) const = default;
};

struct SpacedRow {
  Buffers b;
  HalftonePlane planes[6]{};
  DyeRoles roles{{0, 1, 2, 3, 4, 5}};
  // How the plane record is set; applied again after a copy.
  int count = 0;
  bool square = true, paired = false, partnerRows = true, partnerAlike = true, secondRow = false;
  int16_t noiseIndex = 0;
  uint16_t matrixLast = 7, matrixPhase = 0, startPixel = 0;

  void Bind() {
    for (int i = 0; i < 2; ++i) {
      HalftonePlane& p = planes[i];
      p = HalftonePlane{};
      p.pixelCount = static_cast<uint16_t>(count);
      p.squarePixels = square ? 1 : 0;
      p.levels = 2;
      p.input = b.input[i].data();
      p.errorRow = b.error[i].data() + kSlack;
      p.distanceRow = b.distance[i].data() + kSlack;
      p.out0 = b.out0[i].data() + kSlack;
      p.out1 = b.out1[i].data() + kSlack;
      p.matrixRow = b.matrix.data();
      p.matrixRowAlt = b.matrixAlt.data();
      p.matrixLast = matrixLast;
      p.matrixPhase = matrixPhase;
      p.startPixel = startPixel;
      p.noiseTable = b.noise.data();
      p.noiseIndex = noiseIndex;
      p.secondRow = secondRow ? 1 : 0;
    }
    HalftonePlane& p = planes[0];
    if (paired) {
      p.paired = 1;
      p.partner = 1;
      if (partnerRows) {
        p.partnerInput = b.input[1].data();
        p.partnerDistanceRow = planes[1].distanceRow;
      }
      // A partner whose span differs from the plane's does not count.
      if (!partnerAlike) planes[1].startPixel = static_cast<uint16_t>(startPixel + 8);
    }
  }
};

SpacedRow MakeRow(uint32_t seed) {
  std::mt19937 gen(seed);
  SpacedRow r;
  r.count = 8 * static_cast<int>(gen() % 90);
  if (gen() % 8 == 0) r.count += static_cast<int>(gen() % 8);  // a stray remainder
  r.square = gen() % 2 == 0;
  r.paired = gen() % 3 != 0;
  r.partnerRows = gen() % 8 != 0;
  r.partnerAlike = gen() % 8 != 0;
  r.secondRow = gen() % 2 == 0;
  r.noiseIndex = gen() % 4 == 0 ? static_cast<int16_t>(gen()) : static_cast<int16_t>(gen() % 256);
  r.matrixLast = static_cast<uint16_t>(gen() % 2 == 0 ? 7 : gen() % 124);
  r.matrixPhase = static_cast<uint16_t>(gen() % 300);
  r.startPixel = static_cast<uint16_t>(gen() % 300);
  const int positions = r.square ? r.count : r.count / 2;
  const int blankPercent = static_cast<int>(gen() % 4) * 20;
  const bool wild = gen() % 4 == 0;
  const int distanceKind = static_cast<int>(gen() % 4);
  for (int i = 0; i < 2; ++i) {
    r.b.input[i] = RandomSamples(gen, r.count, blankPercent);
    r.b.error[i].resize(positions + 2 * kSlack);
    for (auto& e : r.b.error[i])
      e = wild ? static_cast<int16_t>(gen()) : static_cast<int16_t>(static_cast<int>(gen() % 12801) - 6400);
    r.b.distance[i].resize(positions + 2 * kSlack);
    for (auto& d : r.b.distance[i]) {
      d = distanceKind == 0   ? static_cast<uint8_t>(gen() % 12)
          : distanceKind == 1 ? static_cast<uint8_t>(gen() % 140)
          : distanceKind == 2 ? static_cast<uint8_t>(110 + gen() % 20)  // running distances just below the cap
                              : static_cast<uint8_t>(gen());
    }
    for (auto* o : {&r.b.out0[i], &r.b.out1[i]}) {
      o->resize(r.count / 8 + 2 * kSlack);
      for (auto& v : *o) v = gen() % 3 == 0 ? static_cast<uint8_t>(gen()) : 0;  // ORed into
    }
  }
  for (auto* m : {&r.b.matrix, &r.b.matrixAlt}) {
    m->resize(128 + kSlack);
    for (auto& t : *m) t = static_cast<uint8_t>(gen());
  }
  // Thresholds, partner limits and spacing rules: shaped like the shipped
  // tables, or anything at all.
  r.b.noise.resize(3 * kNoiseArray);
  const bool anyNoise = gen() % 4 == 0;
  for (int i = 0; i < kNoiseArray; ++i) {
    r.b.noise[i] = anyNoise ? static_cast<int16_t>(gen()) : static_cast<int16_t>(5 + gen() % 64);
    r.b.noise[kNoiseArray + i] = anyNoise ? static_cast<int16_t>(gen()) : static_cast<int16_t>(gen() % 256);
    r.b.noise[2 * kNoiseArray + i] =
        anyNoise ? static_cast<int16_t>(gen()) : static_cast<int16_t>((gen() % 40) << 8 | (gen() % 140));
  }
  r.Bind();
  return r;
}

TEST(SpacedBinaryEquivalence, SameBitsErrorsAndDistancesAsThePreviousFormOnRandomRows) {
  int bits = 0, pairedRows = 0, halfRows = 0;
  for (uint32_t seed = 1; seed <= 6000; ++seed) {
    SpacedRow a = MakeRow(seed);
    SpacedRow b = a;
    a.Bind();
    b.Bind();
    const Buffers before = a.b;
    SpacedScatterBinaryKernel(a.planes, 0, &a.roles);
    previous_spaced::SpacedScatterBinaryKernel(b.planes, 0, &b.roles);
    const std::string what = "seed " + std::to_string(seed);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(a.b.error[i], b.b.error[i]) << what << " plane " << i << " error row";
      ASSERT_EQ(a.b.distance[i], b.b.distance[i]) << what << " plane " << i << " distance row";
      ASSERT_EQ(a.b.out0[i], b.b.out0[i]) << what << " plane " << i << " out0";
      ASSERT_EQ(a.b.out1[i], b.b.out1[i]) << what << " plane " << i << " out1";
    }
    ASSERT_EQ(a.b.input, before.input) << what << " input written";
    ASSERT_EQ(a.b.noise, before.noise) << what << " noise written";
    ASSERT_EQ(a.b.matrix, before.matrix) << what << " matrix written";
    for (size_t k = 0; k < a.b.out0[0].size(); ++k) {
      bits += __builtin_popcount(a.b.out0[0][k] & ~before.out0[0][k]);
      bits += __builtin_popcount(a.b.out1[0][k] & ~before.out1[0][k]);
    }
    pairedRows += a.paired;
    halfRows += !a.square;
  }
  // The rows must really print, and every kind of row must be there.
  EXPECT_GT(bits, 50000);
  EXPECT_GT(pairedRows, 1000);
  EXPECT_GT(halfRows, 1000);
}

}  // namespace
}  // namespace tarvisk::spacing_test
