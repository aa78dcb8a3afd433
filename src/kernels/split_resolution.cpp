// Split-resolution kernels: black printed two-level at twice the contone
// resolution in both directions, the colours four-level at the contone
// resolution.  All three share one small quantiser over the 8 x 8 matrix
// whose thresholds lie in the first third of the value range.
//
// - PatternFourLevelKernel: yellow, purely by the matrix.
// - ScatterPatternDoubleWidthKernel: black; light values diffused, the rest
//   by the matrix, each sample a 2 x 2 cell over the two black output rows.
// - CyanMagentaPairKernel: cyan and magenta together; a mode per pixel from
//   the pair mode table says which colour is diffused and which quantised by
//   the matrix, and a black cell with its lower right dot sends both to the
//   matrix.
//
// The two diffusing kernels walk the row serpentine in groups of eight with
// the blank look-ahead and the noise windows of the tone-table scatter walk.

#include <algorithm>
#include <cstring>

#include "kernels/conditional_moves.h"
#include "kernels/kernels.h"
#include "kernels/scatter_walk.h"

namespace tarvisk {
namespace {

using namespace joint;

// Three-step quantiser: the value range in thirds, each third split once by
// the threshold t.  Level 0..3.
constexpr int kThird = 85;
constexpr int BaseOf(int s) { return s <= kThird ? 0 : s <= 2 * kThird ? 1 : 2; }
constexpr int Quantise(int s, int t) {
  const int base = BaseOf(s);
  const int remainder = s - base * kThird;
  return base + (remainder >= t ? 1 : 0);
}
static_assert(Quantise(255, 85) == 3 && Quantise(255, 86) == 2);
static_assert(Quantise(86, 1) == 2 && Quantise(86, 2) == 1 && Quantise(85, 85) == 1 && Quantise(0, 1) == 0);

// Serpentine frame of one row: count, direction, first sample, noise start.
struct Walk {
  int count;
  bool forward;
  int dir;
  int x;  // first scanned sample of the current group
  int n;  // noise position of the current group
};

inline Walk StartWalk(const HalftonePlane& p) {
  Walk w{};
  w.count = p.pixelCount & ~(kGroup - 1);  // whole groups only
  w.forward = p.rowParity == 1;
  w.dir = w.forward ? 1 : -1;
  w.x = w.forward ? 0 : w.count - 1;
  const int start = p.noiseIndex & kNoiseLast;
  w.n = w.forward ? start : (start + w.count - 1) & kNoiseLast;
  return w;
}

// Wraps the noise position so the group's eight thresholds stay in the table.
inline void WrapNoise(Walk& w) {
  if (w.forward) {
    if (w.n > kForwardNoiseMax) w.n = 0;
  } else {
    if (w.n < kBackwardNoiseMin) w.n = kNoiseLast;
  }
}

inline int GroupLow(const Walk& w) { return w.forward ? w.x : w.x - (kGroup - 1); }

// True when the group may be skipped: more than the look-ahead remains and
// the look-ahead samples from the group's first scanned sample are blank in
// every given row.
inline bool SkipGroup(const Walk& w, const uint8_t* a, const uint8_t* b) {
  const int remaining = w.forward ? w.count - w.x : w.x + 1;
  if (remaining <= kLookAhead) return false;
  const int first = w.forward ? w.x : w.x - (kLookAhead - 1);
  uint64_t v[2];
  std::memcpy(v, a + first, sizeof v);
  uint64_t any = v[0] | v[1];
  if (b != nullptr) {
    std::memcpy(v, b + first, sizeof v);
    any |= v[0] | v[1];
  }
  return any == 0;
}

inline void Advance(Walk& w) {
  w.n += kGroup * w.dir;
  w.x += kGroup * w.dir;
}

// Matrix threshold of the k-th scanned sample: the row's entries are used by
// position within the group in both directions (with the 8-column matrix,
// entry last - k of a right-to-left group is the entry of the sample's
// position).
inline int MatrixThreshold(const uint8_t* row, int last, int k, bool forward) {
  return forward ? row[k] : row[last - k];
}

// Black cells: sample x owns bits 7 - 2(x mod 4) (left) and 6 - 2(x mod 4)
// (right) of byte x div 4 in each of the two black output rows.
constexpr int kCellsPerByte = 4;
constexpr uint8_t kCellLeft = 0b10;
constexpr uint8_t kCellRight = 0b01;

// Pair mode table: 16 rows (magenta >> 4) of 16 columns (cyan >> 4).
constexpr int kModeColumns = 16;

// 2 x 2 black cell of each level: {upper row, lower row}.  Level 2 puts its
// two dots on the diagonal, upper left and lower right.
struct Cell {
  uint8_t upper, lower;
};
constexpr Cell kCell[4] = {
    {0, 0},
    {kCellLeft, 0},
    {kCellLeft, kCellRight},
    {kCellLeft | kCellRight, kCellLeft | kCellRight},
};

}  // namespace

void PatternFourLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles*) {
  const HalftonePlane& p = planes[index];
  const int count = p.pixelCount & ~(kGroup - 1);
  const uint8_t* row = p.matrixRow;
  for (int x0 = 0; x0 < count; x0 += kGroup) {
    uint64_t group;
    std::memcpy(&group, p.input + x0, sizeof group);
    if (group == 0) continue;
    uint8_t low = 0;
    uint8_t high = 0;
    for (int k = 0; k < kGroup; ++k) {
      // Every group takes its thresholds from the row's first eight entries.
      const int level = Quantise(p.input[x0 + k], row[k]);
      low |= static_cast<uint8_t>((level & 1) << (7 - k));
      high |= static_cast<uint8_t>(((level >> 1) & 1) << (7 - k));
    }
    p.out0[x0 / kGroup] |= low;
    p.out1[x0 / kGroup] |= high;
  }
}

namespace {

// What a black cell prints.  The quantiser's four levels are a third of
// the range apart, but the cells of levels 0..3 hold 0, 1, 2 and 4 of their
// four dots: a quarter, a half and all of the ink.  So the black value is
// first put on the cells' own scale: CellScale(s) is the level coordinate
// (85 per level) whose cells print the share s / 255, linear between the
// levels.  Diffusion and matrix then quantise that coordinate as before, the
// error carried in its units; the light test and the cut of the error chain
// still go by the sample itself.
constexpr int CellDots(int level) {
  return __builtin_popcount(kCell[level].upper) + __builtin_popcount(kCell[level].lower);
}
constexpr int kCellDots = 4;
static_assert(CellDots(0) == 0 && CellDots(3) == kCellDots);
constexpr int kFull = 255;
struct CellScaleTable {
  uint8_t value[256];
};
constexpr CellScaleTable MakeCellScale() {
  CellScaleTable t{};
  for (int s = 0; s <= kFull; ++s) {
    // The sample's ink in units of a 255th of one dot: four dots of 255
    // each for the whole cell, so the cells of level L print dots(L) * 255.
    const int share = kCellDots * s;
    int level = 0;
    while (level < 2 && share >= CellDots(level + 1) * kFull) ++level;
    const int below = CellDots(level) * kFull, above = CellDots(level + 1) * kFull;
    const int span = above - below;
    // The level's coordinate plus the share's way to the next, rounded.
    t.value[s] = static_cast<uint8_t>(kThird * level + (2 * kThird * (share - below) + span) / (2 * span));
  }
  return t;
}
constexpr CellScaleTable kCellScale = MakeCellScale();
static_assert(kCellScale.value[0] == 0 && kCellScale.value[kFull] == kFull);
static_assert(kCellScale.value[64] == kThird && kCellScale.value[51] == 68 && kCellScale.value[85] == 113);
static_assert(kCellScale.value[128] == 2 * kThird && kCellScale.value[170] == 198);

// Per sample value, what the black kernel needs of its place on the cells'
// scale: the offset of its tone entry and the quantiser's base and
// remainder.
struct CellValue {
  uint16_t toneOffset;
  uint8_t base, remainder;
};
struct CellValueTable {
  CellValue value[256];
};
constexpr CellValueTable MakeCellValue() {
  CellValueTable t{};
  for (int s = 0; s <= kFull; ++s) {
    const int u = kCellScale.value[s];
    const int base = BaseOf(u);
    t.value[s] = {static_cast<uint16_t>(kToneEntryBytes * u), static_cast<uint8_t>(base),
                  static_cast<uint8_t>(u - kThird * base)};
  }
  return t;
}
constexpr CellValueTable kCellValue = MakeCellValue();

// The 2 x 2 cell of each level as one word: the upper row's two bits in bits
// 0..1, the lower row's in bits 16..17, so that one shift places both.
constexpr uint32_t CellWord(int level) {
  return uint32_t(kCell[level].upper) | uint32_t(kCell[level].lower) << 16;
}
constexpr uint32_t kCellWord[4] = {CellWord(0), CellWord(1), CellWord(2), CellWord(3)};

// One row of the black kernel, the direction a template argument so that
// every per-sample position in the group is a constant.
//
// Speed: whether a light sample fires is as random as the noise, and the
// light test itself flips often on photographs, so neither is a branch.
// Both the diffused and the matrix level are computed for every sample and
// picked by a mask; the fire decision is a conditional move; the cells are
// gathered in one word per group.
template <bool kForward, bool kMoves>
void DoubleWidthRow(HalftonePlane& p, Walk& w) {
  constexpr int dir = kForward ? 1 : -1;
  int16_t* err = p.errorRow;
  const uint8_t* in = p.input;
  const uint8_t* tone = p.toneTable;
  const int16_t* noise = p.noiseTable;
  const uint8_t* row = p.matrixRow;
  const int last = p.matrixLast;
  int16_t carry = err[w.x];
  err[w.x] = 0;

  for (int g = 0; g < w.count / kGroup; ++g) {
    WrapNoise(w);
    const int low = GroupLow(w);
    if (SkipGroup(w, in, nullptr)) {
      std::fill(err + low, err + low + kGroup, int16_t{0});
      carry = 0;
      Advance(w);
      continue;
    }
    // Bits 15 - 2i and 14 - 2i: the cell of sample low + i in the upper
    // row; the same 16 bits higher up for the lower row.
    uint32_t cells = 0;
#pragma GCC unroll 8
    for (int k = 0; k < kGroup; ++k) {
      const int x = w.x + k * dir;
      const unsigned s = in[x];
      const CellValue c = kCellValue.value[s];  // on the cells' scale
      const uint8_t* e = tone + c.toneOffset;
      // Light values are diffused; a zero sample still takes its fraction
      // and can print from the carried error.
      int16_t v = int16_t(carry + e[kFractionA]);
      const bool fire = FireSelect<kMoves>(v, int16_t(v - e[kStep]), int16_t(noise[w.n + k * dir] >> 1));
      // The halved value goes both down and along the row, so an odd value
      // loses one unit.
      v = int16_t(v >> 1);
      // Darker values come from the matrix (their thresholds by position
      // within the group in both directions) and drop the error that
      // reached them: the chain is cut there.
      const unsigned t = kForward ? row[k] : row[last - k];
      const unsigned darkLevel = c.base + unsigned(c.remainder >= t);
      const unsigned light = 0u - unsigned(s <= kThird);  // all ones for a light sample
      const unsigned level = ((e[kBase] + unsigned(fire)) & light) | (darkLevel & ~light);
      v = int16_t(v & int16_t(light));

      err[x] = v;
      carry = int16_t(err[x + dir] + v);

      const int position = kForward ? k : kGroup - 1 - k;  // x - low
      cells |= kCellWord[level < 3 ? level : 3] << (14 - 2 * position);
    }
    const int byte = low / kCellsPerByte;
    p.out0[byte] |= uint8_t(cells >> 8);
    p.out0[byte + 1] |= uint8_t(cells);
    p.out1[byte] |= uint8_t(cells >> 24);
    p.out1[byte + 1] |= uint8_t(cells >> 16);
    Advance(w);
  }
}

}  // namespace

void ScatterPatternDoubleWidthKernel(HalftonePlane* planes, uint16_t index, const DyeRoles*) {
  HalftonePlane& p = planes[index];
  Walk w = StartWalk(p);
  if (w.count == 0) return;
  kernels::WithMoves([&](auto moves) {
    if (w.forward)
      DoubleWidthRow<true, decltype(moves)::value>(p, w);
    else
      DoubleWidthRow<false, decltype(moves)::value>(p, w);
  });
}

namespace {

using kernels::MoveIfGe;
using kernels::MoveIfLt;
using kernels::MoveIfSet;

// A candidate value of a colour after the decision: the 16-bit value in the
// low half and, in bit 16, whether the colour fired.  The selects carry the
// fire bit along with the value.
constexpr uint32_t kPairFired = 1u << 16;
inline uint32_t PairKeep(int16_t v) { return uint16_t(v); }
inline uint32_t PairFire(int16_t v, unsigned step) { return uint16_t(v - int16_t(step)) | kPairFired; }

// No pair mode table: every pixel in mode 0.
constexpr uint8_t kNoPairModes[kModeColumns * kModeColumns] = {};

struct PairRows {
  const uint8_t* cIn;
  const uint8_t* mIn;
  int16_t* cErr;
  int16_t* mErr;
  const uint8_t* cRow;  // matrix rows
  const uint8_t* mRow;
  int last;
  const uint8_t* tone;
  const int16_t* noise;
  const uint8_t* modes;
  const uint8_t* blackLower;
  int blackCells;
  uint8_t* cOut[2];
  uint8_t* mOut[2];
};

// The eight samples of one group in scan order: the chain of kc and km, the
// levels they reach (returned one byte per sample, scan order, first sample
// in the top byte) and the halved values left in the error rows.
// kMode: every sample of the group is in this mode (-1: any mode), which
// drops the outcomes the mode does not use.
constexpr int kMixedModes = -1;
template <bool kForward, int kMode, bool kMoves>
inline void PairGroup(const PairRows& r, const Walk& w, const uint8_t* mode, int16_t& kc, int16_t& km,
                      uint64_t& outLevelsC, uint64_t& outLevelsM) {
  constexpr int dir = kForward ? 1 : -1;
  uint64_t levelsC = 0, levelsM = 0;
#pragma GCC unroll 1
  for (int k = 0; k < kGroup; ++k) {
    const int x = w.x + k * dir;
    const unsigned c = r.cIn[x];
    const unsigned m = r.mIn[x];
    const uint8_t* ec = r.tone + kToneEntryBytes * c;
    const uint8_t* em = r.tone + kToneEntryBytes * m;
    // The row entries after this sample, read before this sample's are
    // written: the entry at x + dir is never the one at x, even when cyan
    // and magenta share a plane, so the order changes nothing.
    const int16_t nextC = r.cErr[x + dir];
    const int16_t nextM = r.mErr[x + dir];
    // Half threshold: the noise value shifted right once.
    const int16_t h = int16_t(r.noise[w.n + k * dir] >> 1);

    const unsigned diffusedC = kMode != kMixedModes ? kMode & 1u : mode[k] & 1u;
    const unsigned diffusedM = kMode != kMixedModes ? unsigned(kMode) >> 1 : mode[k] >> 1u;
    const unsigned joint = diffusedC & diffusedM;

    // The matrix levels (their thresholds by position within the group in
    // both directions): the value range in thirds, each third split once.
    const unsigned tc = unsigned(MatrixThreshold(r.cRow, r.last, k, kForward));
    const unsigned tm = unsigned(MatrixThreshold(r.mRow, r.last, k, kForward));
    const unsigned thirdC = unsigned(c > kThird) + unsigned(c > 2 * kThird);
    const unsigned thirdM = unsigned(m > kThird) + unsigned(m > 2 * kThird);
    const unsigned matrixC = thirdC + unsigned(c - kThird * thirdC >= tc);
    const unsigned matrixM = thirdM + unsigned(m - kThird * thirdM >= tm);

    const unsigned stepC = ec[kStep], stepM = em[kStep];

    // One colour diffused alone: its fraction is added even to a zero
    // sample, and it fires on the half threshold.
    const int16_t sa = int16_t(kc + ec[kFractionA]);
    const int16_t sb = int16_t(km + em[kFractionA]);
    uint32_t outC = PairKeep(sa), outM = PairKeep(sb);
    MoveIfGe<kMoves>(sa, h, outC, PairFire(sa, stepC));
    MoveIfGe<kMoves>(sb, h, outM, PairFire(sb, stepM));
    // A colour the matrix quantises passes no error on.
    outC &= 0u - diffusedC;
    outM &= 0u - diffusedM;

    // Both jointly.  A zero colour takes part with the value 0 and keeps
    // its carry: its fraction and step are masked to 0 and so is the value
    // the decision sees.  Written with branches, the decision is:
    //   q = b < a ? stepC : stepM
    //   if (a + b >= q)      each colour fires when it reaches h
    //   else if (a + b >= h) the larger takes the one dot, magenta on a tie
    // and nothing fires when both samples are 0.
    const unsigned maskC = c != 0 ? ~0u : 0u;
    const unsigned maskM = m != 0 ? ~0u : 0u;
    const int16_t a = int16_t(kc + int16_t(ec[kFractionA] & maskC));
    const int16_t b = int16_t(km + int16_t(em[kFractionA] & maskM));
    const int16_t da = int16_t(a & int16_t(maskC));
    const int16_t db = int16_t(b & int16_t(maskM));
    const int16_t sum = int16_t(da + db);
    const uint32_t keepC = PairKeep(a), keepM = PairKeep(b);
    const uint32_t firedC = PairFire(a, stepC & maskC), firedM = PairFire(b, stepM & maskM);
    uint32_t twoC = keepC, twoM = keepM;  // two dots: each on its own threshold
    MoveIfGe<kMoves>(da, h, twoC, firedC);
    MoveIfGe<kMoves>(db, h, twoM, firedM);
    uint32_t sumC = keepC, sumM = keepM;  // one dot: the larger colour takes it
    MoveIfGe<kMoves>(sum, h, sumC, firedC, sumM, firedM);
    uint32_t q = stepM, oneC = keepC, oneM = sumM;
    MoveIfLt<kMoves>(db, da, q, stepC, oneC, sumC, oneM, keepM);
    uint32_t jointC = oneC, jointM = oneM;
    MoveIfGe<kMoves>(sum, int16_t(q), jointC, twoC, jointM, twoM);
    // Nothing fires at two zero samples.
    if ((c | m) == 0) jointC &= ~kPairFired, jointM &= ~kPairFired;

    if (kMode == 3) {
      outC = jointC;
      outM = jointM;
    } else if (kMode == kMixedModes) {
      MoveIfSet<kMoves>(joint, outC, jointC, outM, jointM);
    }

    // The halved value goes down and along the row; a zero colour of a
    // joint pixel passes its carry on halved.
    const int16_t dc = int16_t(int16_t(outC) >> 1);
    const int16_t dm = int16_t(int16_t(outM) >> 1);
    r.cErr[x] = dc;
    r.mErr[x] = dm;
    kc = int16_t(nextC + dc);
    km = int16_t(nextM + dm);

    const unsigned levelC = diffusedC != 0 ? ec[kBase] + (outC >> 16) : matrixC;
    const unsigned levelM = diffusedM != 0 ? em[kBase] + (outM >> 16) : matrixM;
    levelsC = (levelsC << 8) | uint8_t(levelC);
    levelsM = (levelsM << 8) | uint8_t(levelM);
  }
  outLevelsC = levelsC;
  outLevelsM = levelsM;
}

// One row of the pair, the direction a template argument so that every
// per-sample position in the group is a constant.
//
// Speed: the two running values kc and km are one serial chain through the
// row, and every decision on it (the mode, one dot or two, which colour,
// whether each reaches the threshold) changes from sample to sample on a
// photograph or under black dots, so no branch could predict them.  Each
// sample computes every outcome up front: the single-colour
// diffusion of each colour, the joint decision of both, and the matrix
// levels; the mode (known from the samples alone, off the chain) then picks
// one by conditional moves.  A group of one mode drops the outcomes it does
// not use.  The output bits are built from bit masks once per group.
template <bool kForward, bool kMoves>
void PairRow(const PairRows& r, Walk& w) {
  constexpr int dir = kForward ? 1 : -1;
  int16_t kc = r.cErr[w.x];
  int16_t km = r.mErr[w.x];
  r.cErr[w.x] = 0;
  r.mErr[w.x] = 0;

  for (int g = 0; g < w.count / kGroup; ++g) {
    WrapNoise(w);
    const int low = GroupLow(w);
    if (SkipGroup(w, r.cIn, r.mIn)) {
      std::fill(r.cErr + low, r.cErr + low + kGroup, int16_t{0});
      std::fill(r.mErr + low, r.mErr + low + kGroup, int16_t{0});
      kc = 0;
      km = 0;
      Advance(w);
      continue;
    }
    // The right dots of the group's black cells in the lower black row: the
    // cell of sample low + i has its right dot in bit 14 - 2i.  blackCells
    // is a whole number of groups, so a group lies wholly inside or outside.
    unsigned black = 0;
    if (low < r.blackCells) {
      const uint8_t* cells = r.blackLower + low / kCellsPerByte;
      black = unsigned(cells[0]) << 8 | cells[1];
    }

    // The modes of the group, in scan order, before the chain starts: a
    // black right dot, or an entry outside 0..3, is mode 0.
    uint8_t mode[kGroup];
    uint64_t modeBytes = 0;
    for (int k = 0; k < kGroup; ++k) {
      const int x = w.x + k * dir;
      const int position = kForward ? k : kGroup - 1 - k;  // x - low
      const unsigned entry = r.modes[kModeColumns * (r.mIn[x] >> 4) + (r.cIn[x] >> 4)];
      const unsigned blackDot = (black >> (14 - 2 * position)) & 1u;
      mode[k] = uint8_t(entry <= 3 && blackDot == 0 ? entry : 0u);
      modeBytes = modeBytes << 8 | mode[k];
    }
    // Light tones, and most of a picture, where the modes change only at
    // the table's steps of 16, give whole groups of one mode: such a group
    // takes a walk without the outcomes its mode does not use (a group that
    // diffuses both colours jointly has no single-colour or matrix levels to
    // work out).  The branch follows the picture, not the noise.
    constexpr uint64_t kEveryByte = 0x0101010101010101ull;
    uint64_t levelsC, levelsM;
    if (modeBytes == 3 * kEveryByte)
      PairGroup<kForward, 3, kMoves>(r, w, mode, kc, km, levelsC, levelsM);
    else if (modeBytes == 0)
      PairGroup<kForward, 0, kMoves>(r, w, mode, kc, km, levelsC, levelsM);
    else if (modeBytes == 1 * kEveryByte)
      PairGroup<kForward, 1, kMoves>(r, w, mode, kc, km, levelsC, levelsM);
    else if (modeBytes == 2 * kEveryByte)
      PairGroup<kForward, 2, kMoves>(r, w, mode, kc, km, levelsC, levelsM);
    else
      PairGroup<kForward, kMixedModes, kMoves>(r, w, mode, kc, km, levelsC, levelsM);
    // Scan order put the first sample in the top byte: left to right that is
    // the leftmost sample, which SetBytes wants in byte 0.
    if (kForward) {
      levelsC = __builtin_bswap64(levelsC);
      levelsM = __builtin_bswap64(levelsM);
    }
    const int byte = low / kGroup;
    r.cOut[0][byte] |= uint8_t(SetBytes(levelsC, kBit0));
    r.cOut[1][byte] |= uint8_t(SetBytes(levelsC >> 1, kBit0));
    r.mOut[0][byte] |= uint8_t(SetBytes(levelsM, kBit0));
    r.mOut[1][byte] |= uint8_t(SetBytes(levelsM >> 1, kBit0));
    Advance(w);
  }
}

}  // namespace

void CyanMagentaPairKernel(HalftonePlane* planes, uint16_t, const DyeRoles* roles) {
  HalftonePlane& cp = planes[roles->role[RoleCyan]];
  HalftonePlane& mp = planes[roles->role[RoleMagenta]];
  const HalftonePlane& kp = planes[roles->role[RoleBlack]];
  Walk w = StartWalk(cp);
  if (w.count == 0) return;
  // Everything the pair reads of the row comes from the cyan plane; the same
  // tone table serves both colours.  Without a mode table both colours are
  // quantised by the matrix.  The lower black row is the one the black
  // kernel has written for this output row; only the cells the black plane
  // halftoned are looked at.
  const PairRows r{cp.input,
                   mp.input,
                   cp.errorRow,
                   mp.errorRow,
                   cp.matrixRow,
                   mp.matrixRow,
                   cp.matrixLast,
                   cp.toneTable,
                   cp.noiseTable,
                   cp.pairModeTable != nullptr ? cp.pairModeTable : kNoPairModes,
                   kp.out1,
                   kp.out1 != nullptr ? (kp.pixelCount & ~(kGroup - 1)) : 0,
                   {cp.out0, cp.out1},
                   {mp.out0, mp.out1}};
  kernels::WithMoves([&](auto moves) {
    if (w.forward)
      PairRow<true, decltype(moves)::value>(r, w);
    else
      PairRow<false, decltype(moves)::value>(r, w);
  });
}

}  // namespace tarvisk
