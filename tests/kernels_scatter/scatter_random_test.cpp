// The tone-table error-diffusion kernels against a plain, sample-by-sample
// reading of their rules, over random rows, error rows, noise and tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "kernels_scatter/scatter_rig.h"

namespace tarvisk::testing {
namespace {

// Brings a sum back into 16 bits modulo 65536, so 40000 becomes -25536. The reference computes in
// int and wraps after each addition or subtraction that can leave the range.
int16_t Wrap16(int v) { return int16_t(uint16_t(unsigned(v))); }
// Halves toward minus infinity, where plain division would truncate toward zero: -141 gives -71,
// and -1 gives -1 instead of 0.
int FloorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

struct Rule {
  const char* name;
  HalftoneKernel kernel;
  int shift;        // threshold = noise >> shift
  int planes;       // level bits written
  bool skipBlank;   // the 16-sample look-ahead
  bool alternate;   // fraction by position and direction, else always e[1]
  bool third;       // down share v / 3 truncated, else rounded down half
};

// One row, one sample at a time in scan order.
struct Reference {
  // Run changes the caller's err in place and only ORs bits into out, so out must arrive zeroed
  // with one byte per 8 samples. The row length must be a nonzero multiple of 8.
  const Rule& rule;
  const Bytes& in;
  Errors& err;  // with guards: err[0] and err[count + 1]
  const Errors& noise;
  const Bytes& tone;
  int noiseIndex;
  bool leftToRight;
  Bytes* out;  // `planes` rows of bytes

  // The offset of one makes x = -1 and x = count valid: they are the guards, which the carry step
  // reads at the end of the scan but nothing here writes.
  int16_t& E(int x) { return err[x + 1]; }

  void Run() {
    const int count = int(in.size());
    std::vector<int> scan(count);
    for (int i = 0; i < count; ++i) scan[i] = leftToRight ? i : count - 1 - i;
    int16_t carry = E(scan[0]);
    E(scan[0]) = 0;
    // Right to left starts at the entry the row's last sample would have, then counts down: index
    // 0 with 16 samples starts at 15.
    int n = leftToRight ? noiseIndex : (noiseIndex + count - 1) % 256;
    int16_t right = 0;
    for (int i = 0; i < count; ++i) {
      const int k = i % 8;
      if (k == 0) {
        // Checked once per group, so the eight reads n..n+7, or n..n-7 going back, stay within
        // entries 0..255.
        if (leftToRight && n > 248) n = 0;
        if (!leftToRight && n < 7) n = 255;
        // Strictly more than 16 samples must remain, so the last two groups are always worked
        // through and the look-ahead cannot pass the row end.
        bool blank = rule.skipBlank && count - i > 16;
        for (int j = 0; blank && j < 16; ++j) blank = in[scan[i + j]] == 0;
        if (blank) {
          // Sixteen zeros are needed, but only the first eight entries are cleared; the next group
          // makes its own check.
          for (int j = 0; j < 8; ++j) E(scan[i + j]) = 0;
          // Drops the error arriving from the previous group. The next group starts from this 0,
          // so what the previous row left in its first entry is ignored as well.
          carry = 0;
          n += leftToRight ? 8 : -8;
          i += 7;
          continue;
        }
      }
      const int x = scan[i];
      const int s = in[x];
      const uint8_t* e = &tone[4 * s];
      // At the start of a group the carry already holds the entry plus the share from the sample
      // before, so adding them again would count both twice.
      int16_t v = k == 0 ? carry : Wrap16(E(x) + right);
      int level = e[0];
      // A zero sample prints nothing, whatever base level its tone entry has, but the error it
      // received is still shared out below.
      if (s != 0) {
        const bool odd = x % 2 == 1;
        const bool takesFirst = !rule.alternate || (leftToRight ? odd : !odd);
        v = Wrap16(v + (takesFirst ? e[1] : e[3]));
        const int threshold = noise[leftToRight ? n + k : n - k] >> rule.shift;  // rounds down
        if (v >= threshold) {
          // The level may outgrow the planes: with one plane, base 1 plus this step gives 2, whose
          // low bit is 0, so no dot is written.
          ++level;
          v = Wrap16(v - e[2]);
        }
        for (int b = 0; b < rule.planes; ++b)
          if (level & (1 << b)) out[b][x / 8] |= uint8_t(0x80 >> (x % 8));
      }
      const int down = rule.third ? v / 3 : FloorHalf(v);
      // The next sample gets the remainder, so the split loses nothing: -5 by halves goes -3 down
      // and -2 on, and -10 by thirds goes -3 down and -7 on.
      right = Wrap16(v - down);
      E(x) = int16_t(down);
      if (k == 7) {
        // Reads the entry of the next group's first sample while it still holds the previous row's
        // error.
        carry = Wrap16(E(leftToRight ? x + 1 : x - 1) + right);
        n += leftToRight ? 8 : -8;
      }
    }
  }
};

// Samples in runs: blank runs long enough to be skipped, flat runs, random
// runs and sparse runs.
Bytes RandomRow(std::mt19937& rng, unsigned count) {
  Bytes row(count);
  unsigned x = 0;
  while (x < count) {
    // A blank run of 23 or more samples contains 16 zeros starting on a group boundary wherever it
    // begins, and runs go up to 60.
    const unsigned run = std::min<unsigned>(count - x, 1 + rng() % 60);
    const unsigned kind = rng() % 4;
    const uint8_t flat = uint8_t(rng());
    for (unsigned i = 0; i < run; ++i, ++x)
      row[x] = kind == 0 ? 0 : kind == 1 ? flat : kind == 2 ? uint8_t(rng()) : (rng() % 4 ? 0 : uint8_t(rng()));
  }
  return row;
}

Bytes RandomTone(std::mt19937& rng, int kind) {
  switch (kind) {
    case 0: return TwoLevelTone();
    case 1: return FourLevelTone();
    case 2: return EightLevelTone();
    default: {
      Bytes tone(1024);
      for (auto& b : tone) b = uint8_t(rng());
      // Keeps the base level within three bits; fractions and steps may be any byte.
      for (unsigned s = 0; s < 256; ++s) tone[4 * s] &= 7;
      return tone;
    }
  }
}

// The columns after the kernel are shift, planes, skipBlank, alternate and third.
const Rule kRules[] = {
    {"ScatterBinary", ScatterBinaryKernel, 0, 1, true, true, false},
    {"ScatterThirds", ScatterThirdsBinaryKernel, 0, 1, false, false, true},
    {"ScatterFourLevel", ScatterFourLevelKernel, 1, 2, true, true, false},
    {"ScatterEightLevel", ScatterEightLevelKernel, 2, 3, true, true, false},
};

TEST(ScatterKernels, MatchThePlainRuleOverRandomRows) {
  std::mt19937 rng(4711);
  for (const Rule& rule : kRules) {
    unsigned dots = 0, skipped = 0;  // dots printed, blank look-aheads offered
    for (int trial = 0; trial < 400; ++trial) {
      const unsigned count = 8 * (1 + rng() % 120);
      const Bytes samples = RandomRow(rng, count);
      ScatterRig rig(samples);
      rig.tone = RandomTone(rng, trial % 4);
      // Mostly the shipped noise range 5..68; sometimes anything, so that the
      // 16-bit wrap of the error arithmetic is exercised too.
      const bool wild = trial % 10 == 0;
      for (auto& v : rig.noise) v = wild ? int16_t(rng()) : int16_t(5 + rng() % 64);
      for (auto& v : rig.errorStore) v = wild ? int16_t(rng()) : int16_t(int(rng() % 301) - 150);
      rig.plane().noiseIndex = int16_t(rng() % 256);
      rig.plane().rowParity = int16_t(rng() % 2);
      rig.plane().squarePixels = rule.kernel == ScatterThirdsBinaryKernel ? 0 : 1;
      // Only single-plane kernels get a second row here, because the multi-level ones use out1 for
      // a level bit.
      const bool second = rule.planes == 1 && rng() % 3 == 0;
      rig.plane().secondRow = second;

      // Copied before the kernel runs, because both sides update their error row in place.
      Errors err = rig.errorStore;
      Bytes out[3];
      for (auto& o : out) o.assign(count / 8, 0);
      Reference{rule, samples, err, rig.noise, rig.tone, rig.plane().noiseIndex, rig.plane().rowParity == 1, out}
          .Run();
      rig.Run(rule.kernel);

      // Compares the guards too, so a write just outside the row's entries fails here.
      ASSERT_EQ(rig.errorStore, err) << rule.name << " trial " << trial;
      if (rule.planes == 1) {
        ASSERT_EQ(rig.out[second ? 1 : 0], out[0]) << rule.name << " trial " << trial;
        ASSERT_EQ(rig.out[second ? 0 : 1], Bytes(count / 8, 0));
      } else {
        // For two planes the third reference row stays zero, so this also checks that the kernel
        // leaves out2 alone.
        for (int b = 0; b < 3; ++b) ASSERT_EQ(rig.out[b], out[b]) << rule.name << " plane " << b << " trial " << trial;
      }
      for (uint8_t b : out[0]) dots += __builtin_popcount(b);
      // Groups whose look-ahead sees 16 blank samples (left to right).
      for (unsigned x = 0; x + 16 < count; x += 8)
        skipped += std::all_of(samples.begin() + x, samples.begin() + x + 16, [](uint8_t v) { return v == 0; });
    }
    // These floors keep the comparison from passing on rows that print almost nothing or hardly
    // ever offer a skip.
    EXPECT_GT(dots, 5000u) << rule.name;
    EXPECT_GT(skipped, 500u) << rule.name;
  }
}

// ScatterPatternBinaryKernel, read plainly: pairs of samples, the even one
// diffused, the odd one against its matrix column.
void ReferencePattern(const Bytes& in, Errors& err, const Errors& noise, const Bytes& tone, const Bytes& row,
                      int period, int phase, int start, int noiseIndex, bool leftToRight, Bytes& out) {
  const int count = int(in.size()), pairs = count / 2, groups = count / 8;
  auto E = [&](int j) -> int16_t& { return err[j + 1]; };
  int16_t carry = E(leftToRight ? 0 : pairs - 1);
  E(leftToRight ? 0 : pairs - 1) = 0;
  int n = leftToRight ? noiseIndex : (noiseIndex + pairs - 1) % 256;
  // The matrix column advances once per pair, not per sample: phase 120 and start 16 begin at
  // column 8 of 128.
  int c = leftToRight ? (phase + start) % period : (phase + start + pairs - 1) % period;
  for (int g = 0; g < groups; ++g) {
    const int x0 = leftToRight ? 8 * g : count - 8 - 8 * g;
    if (leftToRight) {
      // Only four entries are read per group, yet the limits are those of an eight-step: left to
      // right, 248 is the last start, so entries 252..255 go unread.
      if (n > 248) n = 0;
      if (c > 120) c = 0;
    } else {
      if (n < 7) n = 255;
      if (c < 7) c = period - 1;
    }
    bool blank = count - 8 * g > 16;
    // Looks along the scan: right to left it runs from x0 + 7 down to x0 - 8.
    for (int j = 0; blank && j < 16; ++j) blank = in[leftToRight ? x0 + j : x0 + 7 - j] == 0;
    if (blank) {
      for (int j = 0; j < 4; ++j) E(x0 / 2 + j) = 0;
      carry = 0;
    } else {
      int16_t right = 0;
      for (int k = 0; k < 4; ++k) {
        const int pair = leftToRight ? x0 / 2 + k : x0 / 2 + 3 - k;
        const int even = 2 * pair, odd = even + 1;
        const int column = leftToRight ? c + k : c - k;
        // The odd sample neither takes nor passes on error. Zero meets a threshold of 0 and
        // prints, unless its group was skipped.
        if (in[odd] >= row[column]) out[odd / 8] |= uint8_t(0x80 >> (odd % 8));
        const int s = in[even];
        const uint8_t* e = &tone[4 * s];
        int16_t v = k == 0 ? carry : Wrap16(E(pair) + right);
        int level = e[0];
        if (s != 0) {
          // Diffused samples all sit at even positions, so the fraction depends on the direction
          // alone.
          v = Wrap16(v + (leftToRight ? e[3] : e[1]));
          if (v >= noise[leftToRight ? n + k : n - k]) {
            ++level;
            v = Wrap16(v - e[2]);
          }
          if (level & 1) out[even / 8] |= uint8_t(0x80 >> (even % 8));
        }
        const int down = FloorHalf(v);
        right = Wrap16(v - down);
        E(pair) = int16_t(down);
      }
      // Past the last group this reads a guard, and the result is not used.
      carry = Wrap16(E(leftToRight ? x0 / 2 + 4 : x0 / 2 - 1) + right);
    }
    // Noise and column advance over skipped groups too, so they stay tied to the position in the
    // row.
    n += leftToRight ? 4 : -4;
    c += leftToRight ? 4 : -4;
  }
}

TEST(ScatterPatternBinary, MatchesThePlainRuleOverRandomRows) {
  std::mt19937 rng(99);
  unsigned dots = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const unsigned count = 8 * (1 + rng() % 100);
    const Bytes samples = RandomRow(rng, count);
    ScatterRig rig(samples, count / 2);
    rig.plane().squarePixels = 0;
    // Odd trials use the two-level table and even ones random bytes; the wild trials are all even,
    // so they come with random tables.
    rig.tone = RandomTone(rng, trial % 2 ? 0 : 3);
    const bool wild = trial % 10 == 0;
    for (auto& v : rig.noise) v = wild ? int16_t(rng()) : int16_t(5 + rng() % 64);
    for (auto& v : rig.errorStore) v = wild ? int16_t(rng()) : int16_t(int(rng() % 301) - 150);
    // Resizing may move the storage, but Run attaches the tables again before calling the kernel.
    rig.matrix.resize(128);
    rig.matrixAlt.resize(128);
    for (auto& t : rig.matrix) t = uint8_t(rng());
    for (auto& t : rig.matrixAlt) t = uint8_t(rng());
    rig.plane().matrixLast = 127;
    rig.plane().matrixPhase = uint16_t(8 * (rng() % 16));
    rig.plane().startPixel = uint16_t(8 * (rng() % 200));
    rig.plane().noiseIndex = int16_t(rng() % 256);
    rig.plane().rowParity = int16_t(rng() % 2);
    const bool second = rng() % 3 == 0;
    rig.plane().secondRow = second;

    Errors err = rig.errorStore;
    Bytes out(count / 8, 0);
    // The period of 128 must agree with matrixLast, which holds the last column, 127.
    ReferencePattern(samples, err, rig.noise, rig.tone, second ? rig.matrixAlt : rig.matrix, 128,
                     rig.plane().matrixPhase, rig.plane().startPixel, rig.plane().noiseIndex,
                     rig.plane().rowParity == 1, out);
    rig.Run(ScatterPatternBinaryKernel);
    ASSERT_EQ(rig.errorStore, err) << "trial " << trial;
    ASSERT_EQ(rig.out[second ? 1 : 0], out) << "trial " << trial;
    for (uint8_t b : out) dots += __builtin_popcount(b);
  }
  EXPECT_GT(dots, 5000u);
}

}  // namespace
}  // namespace tarvisk::testing
