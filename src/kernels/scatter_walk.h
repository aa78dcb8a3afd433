// The serpentine tone-table error-diffusion walk shared by ScatterBinaryKernel,
// ScatterThirdsBinaryKernel, ScatterFourLevelKernel and ScatterEightLevelKernel,
// and the diffusion step that ScatterPatternBinaryKernel shares with them.
//
// A row is scanned left to right when rowParity is 1, else right to left, in
// groups of eight samples with one output byte per bit plane.  Each sample
// adds its tone fraction to the running value v, fires one level step when v
// reaches its noise threshold, and splits what is left between the sample
// below (its error-row entry, read by the next row) and the next sample in
// scan order.  All error arithmetic wraps at 16 bits like the error rows.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "kernels/conditional_moves.h"
#include "kernels/pattern_rows.h"

namespace tarvisk {

struct ScatterRule {
  int thresholdShift;       // the noise value is shifted right by this much
  int bitPlanes;            // 1: bit 0 of the level into out0 (out1 for a doubled row); 2, 3: level bits 0..
  bool skipBlankRuns;       // a group that starts 16 zero samples is skipped
  bool fractionByPosition;  // the fraction alternates with the scan; else always e[1]
  bool downThird;           // down share v / 3 (truncated), else v >> 1
};

// Noise positions wrap before a group so that its reads stay inside the 256
// values of the sequence.
constexpr int kNoiseLength = kNoiseArray;
constexpr int kNoiseWrapUp = 248;   // left to right: n > 248 restarts at 0
constexpr int kNoiseWrapDown = 7;   // right to left: n < 7 restarts at 255
constexpr int kBlankRun = 16;       // samples the all-zero look-ahead tests

// The walk geometry the joint kernels (cyan/magenta and split resolution)
// share, in their own names.
namespace joint {
constexpr int kGroup = 8;                              // samples per output byte
constexpr int kLookAhead = kBlankRun;                  // a group is skipped only when this many samples are blank
constexpr int kNoiseLast = kNoiseLength - 1;           // last index of the threshold sequence
// Noise windows: a group reads eight consecutive thresholds from its
// position, so a left-to-right group never starts above 248 and a
// right-to-left group never below 7.
constexpr int kForwardNoiseMax = kNoiseLength - kGroup;  // 248
constexpr int kBackwardNoiseMin = kGroup - 1;            // 7
static_assert(kForwardNoiseMax == kNoiseWrapUp && kBackwardNoiseMin == kNoiseWrapDown);
constexpr int kBase = kToneBase;
constexpr int kFractionA = kToneFractionA;
constexpr int kStep = kToneStep;
constexpr int kFractionB = kToneFractionB;
}  // namespace joint

inline bool RunIsZero(const uint8_t* first) { return (LoadGroup(first) | LoadGroup(first + 8)) == 0; }

// kMirrorByte[b] is b with its bit order reversed.
inline constexpr struct MirrorTable {
  uint8_t bits[256];
  constexpr MirrorTable() : bits() {
    for (unsigned b = 0; b < 256; ++b) {
      unsigned m = 0;
      for (unsigned i = 0; i < 8; ++i) m |= ((b >> i) & 1u) << (7 - i);
      bits[b] = uint8_t(m);
    }
  }
  constexpr uint8_t operator[](unsigned b) const { return bits[b]; }
} kMirrorByte{};

// Bit 7 - k of the result is set when byte k of the group has any of `bits`
// (the same mask in every byte) set: an output byte from eight sample bytes.
inline unsigned SetBytes(uint64_t group, uint64_t bits) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte k of a group is bits 8k..8k+7");
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  group &= bits;
  const uint64_t high = (((group & kLow7) + kLow7) | group) & ~kLow7;  // bit 7 of each byte
  return unsigned(((high >> 7) * 0x8040201008040201ull) >> 56);
}
constexpr uint64_t kAnyBit = ~0ull;
constexpr uint64_t kBit0 = 0x0101010101010101ull;

// The select at the heart of every sample: v becomes fired when v reaches
// the threshold, by a conditional move (kernels/conditional_moves.h).
using kernels::FireSelect;

// One diffused sample.  v arrives with the right share of the sample before
// it, takes the sample's old error-row entry and its fraction, and fires one
// level step when it reaches the threshold; returns whether it fired.  A zero
// sample adds no fraction and is not tested: it is given fraction 0 and step
// 0, which makes its test harmless, and the caller masks its dot off.  So no
// branch depends on the samples, and v is the only chain from one sample to
// the next.  kNoZero: the caller knows the sample is not 0.
template <bool kMoves, bool kNoZero = false>
inline bool Diffuse(int16_t& v, int16_t old, unsigned s, unsigned fraction, unsigned step, int16_t threshold) {
  const unsigned mask = kNoZero || s != 0 ? ~0u : 0u;
  v = int16_t(v + int16_t(old + int16_t(fraction & mask)));
  return FireSelect<kMoves>(v, int16_t(v - int16_t(step & mask)), threshold);
}

// The eight samples of one group in scan order: the chain of diffused
// samples, the levels they reach and the down shares left in the error row.
// noise points at the group's noise position (read forwards or backwards).
// Returns the group's output bytes (bit 7 - (x mod 8) for sample x) through
// bytes[0..bitPlanes-1], zero samples not yet masked off.
template <ScatterRule kRule, bool kForward, bool kNoZero, bool kMoves>
inline void DiffuseGroup(const uint8_t* in, const uint8_t* tone, const int16_t* noise, int16_t* err, int x0,
                         int16_t& v, uint8_t* bytes) {
  uint64_t levels = 0;               // byte (x - x0) holds the level of sample x
  unsigned fires = 0, parities = 0;  // scan order, first sample in bit 7
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const int x = kForward ? x0 + k : x0 + 7 - k;
    const unsigned s = in[x];
    const uint8_t* entry = tone + kToneEntryBytes * s;
    // Left to right an odd position takes e[1] and an even one e[3]; right
    // to left the two change places.
    const bool odd = (x & 1) != 0;
    const unsigned fraction = !kRule.fractionByPosition ? entry[1] : (odd == kForward ? entry[1] : entry[3]);
    // The group's first sample starts from the carry, which already holds
    // its old entry (or deliberately not, after a skipped group).
    const int16_t old = k > 0 ? err[x] : int16_t(0);
    const int16_t threshold = int16_t(noise[kForward ? k : -k] >> kRule.thresholdShift);
    const bool fire = Diffuse<kMoves, kNoZero>(v, old, s, fraction, entry[2], threshold);
    if (kRule.bitPlanes == 1) {
      fires = 2 * fires + fire;
      parities = 2 * parities + (entry[0] & 1u);
    } else {
      levels |= uint64_t(uint8_t(entry[0] + fire)) << (8 * (x - x0));
    }
    // v >> 1 rounds towards minus infinity, so the row keeps the smaller half.
    const int16_t down = kRule.downThird ? int16_t(v / 3) : int16_t(v >> 1);
    v = int16_t(v - down);  // the right share, carried to the next sample
    err[x] = down;
  }
  if (kRule.bitPlanes == 1) {
    const unsigned odd = fires ^ parities;  // bit 0 of each level, in scan order
    bytes[0] = kForward ? uint8_t(odd) : kMirrorByte[odd];
  } else {
#pragma GCC unroll 3
    for (int b = 0; b < kRule.bitPlanes; ++b) bytes[b] = uint8_t(SetBytes(levels >> b, kBit0));
  }
}

template <ScatterRule kRule, bool kForward, bool kMoves>
void ScatterRun(const HalftonePlane& p, uint8_t* const* outs) {
  // pixelCount is a multiple of 8; a stray remainder is left alone rather
  // than read past.
  const int count = p.pixelCount & ~7;
  if (count == 0) return;
  const uint8_t* in = p.input;
  const uint8_t* tone = p.toneTable;
  const int16_t* noise = p.noiseTable;
  int16_t* err = p.errorRow;

  const int first = kForward ? 0 : count - 1;
  int16_t carry = err[first];
  err[first] = 0;
  int n = kForward ? (p.noiseIndex & (kNoiseLength - 1)) : ((p.noiseIndex + count - 1) & (kNoiseLength - 1));

  const int groups = count / 8;
  for (int gi = 0; gi < groups; ++gi) {
    const int x0 = kForward ? 8 * gi : count - 8 - 8 * gi;
    const int remaining = kForward ? count - x0 : x0 + 8;
    if (kForward) {
      if (n > kNoiseWrapUp) n = 0;
    } else {
      if (n < kNoiseWrapDown) n = kNoiseLength - 1;
    }

    if (kRule.skipBlankRuns && remaining > kBlankRun && RunIsZero(kForward ? in + x0 : in + x0 - 8)) {
      // Blank paper: the group's entries start the next row from zero, and
      // the next group starts without the error its own entry held.
      for (int k = 0; k < 8; ++k) err[x0 + k] = 0;
      carry = 0;
      n += kForward ? 8 : -8;
      continue;
    }

    // Zero samples print nothing.  A group without any (most of a picture)
    // takes the chain without the zero-sample masks.
    const unsigned printed = SetBytes(LoadGroup(in + x0), kAnyBit);
    uint8_t bytes[3];
    int16_t v = carry;
    if (printed == 0xFF)
      DiffuseGroup<kRule, kForward, true, kMoves>(in, tone, noise + n, err, x0, v, bytes);
    else
      DiffuseGroup<kRule, kForward, false, kMoves>(in, tone, noise + n, err, x0, v, bytes);
    const int byteIndex = x0 / 8;
#pragma GCC unroll 3
    for (int b = 0; b < kRule.bitPlanes; ++b) outs[b][byteIndex] |= uint8_t(bytes[b] & printed);
    // The entry after the group (a guard at either end of the row) is read
    // before its own sample rewrites it.
    carry = int16_t(err[kForward ? x0 + 8 : x0 - 1] + v);
    n += kForward ? 8 : -8;
  }
}

template <ScatterRule kRule>
void ScatterWalk(HalftonePlane& p) {
  uint8_t* outs[3];
  if (kRule.bitPlanes == 1) {
    outs[0] = p.secondRow ? p.out1 : p.out0;
  } else {
    outs[0] = p.out0;
    outs[1] = p.out1;
    outs[2] = p.out2;
  }
  kernels::WithMoves([&](auto moves) {
    constexpr bool kMoves = decltype(moves)::value;
    if (p.rowParity == 1)
      ScatterRun<kRule, true, kMoves>(p, outs);
    else
      ScatterRun<kRule, false, kMoves>(p, outs);
  });
}

}  // namespace tarvisk
