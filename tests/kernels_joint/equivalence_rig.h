// Randomized rows for comparing an optimized joint kernel with its previous
// straightforward form: six planes with every buffer a kernel may read or
// write, filled from a seed, run once through each kernel on identical
// copies, then compared byte for byte (error rows with their guards, output
// rows with the bytes around them, distance rows).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernels/kernels.h"

namespace kjtest {

using tarvisk::DyeRoles;
using tarvisk::HalftoneKernel;
using tarvisk::HalftonePlane;

constexpr int kEqSlack = 16;  // bytes or entries around every row, filled at random too

// Contone samples of the kinds a page has: blank stretches longer and
// shorter than the look-ahead, light runs, dark runs, alternating values,
// the values around the band edges of the tone tables, anything.
inline std::vector<uint8_t> EqSamples(std::mt19937& gen, int count, int blankPercent) {
  std::vector<uint8_t> row(count);
  std::uniform_int_distribution<int> pct(0, 99);
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<int> run(1, 40);
  std::uniform_int_distribution<int> any(0, 255);
  for (int x = 0; x < count;) {
    const bool blank = pct(gen) < blankPercent;
    const int k = kind(gen);
    const int len = blank ? run(gen) : run(gen) / 2 + 1;
    const int flat = any(gen);
    for (int i = 0; i < len && x < count; ++i, ++x) {
      int v = 0;
      if (!blank) {
        switch (k) {
          case 0: v = 1 + any(gen) % 40; break;                    // highlight
          case 1: v = flat; break;                                 // flat run
          case 2: v = (x & 1) ? 0 : any(gen); break;               // every other sample blank
          case 3: v = 84 + any(gen) % 4 + 85 * (any(gen) % 3); break;  // at the band edges
          default: v = any(gen); break;
        }
      }
      row[x] = static_cast<uint8_t>(std::min(v, 255));
    }
  }
  return row;
}

// Error entries: mostly the size a page carries, sometimes anywhere in the
// 16-bit range so that every sum may wrap.
inline int16_t EqError(std::mt19937& gen, bool wild) {
  if (wild) return static_cast<int16_t>(gen());
  return static_cast<int16_t>(static_cast<int>(gen() % 801) - 400);
}

struct EqPlane {
  std::vector<uint8_t> input;
  std::vector<int16_t> error;     // slack, count entries, slack
  std::vector<uint8_t> distance;  // slack, count entries, slack
  std::array<std::vector<uint8_t>, 3> out;
  std::vector<uint8_t> matrix, matrixAlt;

  bool operator==(const EqPlane&) const = default;
};

struct EqRow {
  int count = 0;
  std::array<EqPlane, 6> plane;
  std::vector<int16_t> noise;
  std::vector<uint8_t> tone, modes;
  DyeRoles roles{};
  HalftonePlane planes[6]{};
  int16_t noiseIndex = 0;
  int16_t rowParity = 1;
  uint32_t secondRow = 0;
  // Set by a tweak: a plane whose pixel count differs from the row's (-1:
  // the row's), and rows without a pair mode table.
  std::array<int, 6> countOf{-1, -1, -1, -1, -1, -1};
  bool noModeTable = false;

  // Binds the records to this object's buffers (call after any copy).
  void Bind() {
    for (int i = 0; i < 6; ++i) {
      HalftonePlane& p = planes[i];
      EqPlane& b = plane[i];
      p = HalftonePlane{};
      p.pixelCount = static_cast<uint16_t>(countOf[i] >= 0 ? countOf[i] : count);
      p.input = b.input.data();
      p.errorRow = b.error.data() + kEqSlack;
      p.distanceRow = b.distance.data() + kEqSlack;
      p.out0 = b.out[0].data() + kEqSlack;
      p.out1 = b.out[1].data() + kEqSlack;
      p.out2 = b.out[2].data() + kEqSlack;
      p.matrixRow = b.matrix.data();
      p.matrixRowAlt = b.matrixAlt.data();
      p.matrixLast = 7;
      p.toneTable = tone.data();
      p.noiseTable = noise.data();
      p.pairModeTable = noModeTable ? nullptr : modes.data();
      p.noiseIndex = noiseIndex;
      p.rowParity = rowParity;
      p.secondRow = secondRow;
      p.squarePixels = 1;
      p.levels = 2;
    }
  }
};

// One random row.  outBytesPerGroup: output bytes per eight samples per bit
// plane (2 for the double-width black rows).
inline EqRow MakeEqRow(uint32_t seed, int outBytesPerGroup = 1) {
  std::mt19937 gen(seed);
  EqRow r;
  // Mostly whole groups; sometimes a stray remainder the kernels must leave alone.
  r.count = 8 * static_cast<int>(gen() % 80);
  if (gen() % 8 == 0) r.count += static_cast<int>(gen() % 8);
  const int blankPercent = static_cast<int>(gen() % 4) * 20;
  const bool wild = gen() % 4 == 0;
  for (auto& b : r.plane) {
    b.input = EqSamples(gen, std::max(r.count, 1), blankPercent);
    b.input.resize(r.count + 32, 0);  // look-ahead reads stay inside the row; pad anyway
    b.error.resize(r.count + 2 * kEqSlack);
    for (auto& e : b.error) e = EqError(gen, wild);
    b.distance.resize(r.count + 2 * kEqSlack);
    for (auto& d : b.distance) d = static_cast<uint8_t>(gen() % 12);
    for (auto& o : b.out) {
      o.resize(r.count * outBytesPerGroup / 8 + 2 * kEqSlack);
      for (auto& v : o) v = gen() % 3 == 0 ? static_cast<uint8_t>(gen()) : 0;  // ORed into
    }
    b.matrix.resize(8);
    b.matrixAlt.resize(8);
    for (auto& t : b.matrix) t = static_cast<uint8_t>(gen() % 90);
    for (auto& t : b.matrixAlt) t = static_cast<uint8_t>(gen() % 90);
  }
  // Noise: like the shipped sequence, scaled, or anything at all.
  r.noise.resize(768);
  const int noiseKind = static_cast<int>(gen() % 3);
  for (auto& v : r.noise) {
    v = noiseKind == 0   ? static_cast<int16_t>(5 + gen() % 64)
        : noiseKind == 1 ? static_cast<int16_t>((5 + gen() % 64) << (gen() % 3))
                         : static_cast<int16_t>(gen());
  }
  // Tone table: random entries, or a regular table with random bits.
  r.tone.resize(1024);
  const bool regular = gen() % 2 == 0;
  for (int s = 0; s < 256; ++s) {
    for (int b = 0; b < 4; ++b) {
      r.tone[4 * s + b] = regular ? static_cast<uint8_t>(b == 0 ? s / 86 : b == 2 ? 85 : (s * (b + 3)) % 86)
                                  : static_cast<uint8_t>(gen());
    }
  }
  r.modes.resize(256);
  for (auto& m : r.modes) m = static_cast<uint8_t>(gen() % 4);
  // Roles: a random assignment of the six planes.
  std::array<uint8_t, 6> order{0, 1, 2, 3, 4, 5};
  std::shuffle(order.begin(), order.end(), gen);
  for (int i = 0; i < 6; ++i) r.roles.role[i] = order[i];
  r.noiseIndex = static_cast<int16_t>(gen() % 4 == 0 ? static_cast<int16_t>(gen()) : static_cast<int16_t>(gen() % 256));
  r.rowParity = static_cast<int16_t>(gen() % 2);
  r.secondRow = gen() % 2;
  r.Bind();
  return r;
}

// Runs both kernels on copies of one random row and compares every buffer.
// Returns the number of output bits the row set (for a check that the rows
// really print).
// tweak, when given, reshapes the random row (after binding) before the copies are made.
inline int ExpectSameRow(uint32_t seed, HalftoneKernel optimized, HalftoneKernel previous, int index,
                         int outBytesPerGroup, const std::string& what,
                         const std::function<void(EqRow&, std::mt19937&)>& tweak = {}) {
  EqRow a = MakeEqRow(seed, outBytesPerGroup);
  if (tweak) {
    std::mt19937 gen(seed ^ 0x9E3779B9u);
    tweak(a, gen);
    a.Bind();
  }
  EqRow b = a;
  a.Bind();
  b.Bind();
  const EqRow before = a;
  optimized(a.planes, static_cast<uint16_t>(index), &a.roles);
  previous(b.planes, static_cast<uint16_t>(index), &b.roles);
  int bits = 0;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(a.plane[i].error, b.plane[i].error) << what << " seed " << seed << " plane " << i << " error row";
    EXPECT_EQ(a.plane[i].distance, b.plane[i].distance) << what << " seed " << seed << " plane " << i;
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(a.plane[i].out[p], b.plane[i].out[p]) << what << " seed " << seed << " plane " << i << " out" << p;
      for (size_t k = 0; k < a.plane[i].out[p].size(); ++k) {
        bits += __builtin_popcount(a.plane[i].out[p][k] & ~before.plane[i].out[p][k]);
      }
    }
    EXPECT_EQ(a.plane[i].input, before.plane[i].input) << what << " input written";
  }
  return bits;
}

}  // namespace kjtest
