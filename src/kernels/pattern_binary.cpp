// Ordered dither, one bit per sample: PatternBinaryKernel walks the matrix row
// wrapping at the period, PatternBinaryStrideKernel wraps at the row stride
// (the row holds its period repeated up to the stride).
#include "kernels/kernels.h"
#include "kernels/pattern_rows.h"

namespace tarvisk {
namespace {

enum class FullWrap { Period, Stride };

template <FullWrap kWrap>
void PatternBinaryWalk(HalftonePlane& p) {
  const unsigned groups = p.pixelCount / 8u;
  const unsigned period = p.matrixLast + 1u;
  uint8_t* out = p.secondRow ? p.out1 : p.out0;
  const uint8_t* row = p.secondRow ? p.matrixRowAlt : p.matrixRow;
  const uint8_t* samples = p.input;

  if (p.squarePixels) {
    const unsigned wrap = kWrap == FullWrap::Stride ? p.matrixStride : period;
    unsigned c = (p.matrixPhase + unsigned(p.startPixel)) % period;
    for (unsigned g = 0; g < groups; ++g, c += 8, samples += 8) {
      // Starts, phases and periods are multiples of 8, so c meets the wrap
      // value exactly; ">=" only keeps a stray phase from running off the row.
      if (c >= wrap) c = 0;
      if (!GroupIsZero(samples)) out[g] |= ThresholdByte(samples, row + c);
    }
  } else {
    // Half mode: one matrix column per two samples.
    unsigned c = (p.matrixPhase + unsigned(p.startPixel) / 2u) % period;
    for (unsigned g = 0; g < groups; ++g, c += 4, samples += 8) {
      if (c >= period) c = 0;
      if (!GroupIsZero(samples)) out[g] |= ThresholdByteHalf(samples, row + c);
    }
  }
}

}  // namespace

void PatternBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  PatternBinaryWalk<FullWrap::Period>(planes[index]);
}

void PatternBinaryStrideKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  PatternBinaryWalk<FullWrap::Stride>(planes[index]);
}

}  // namespace tarvisk
