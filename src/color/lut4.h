// Four interpolations at once, with packed 16-bit arithmetic where the
// processor has it.  Every result equals LutInterpolate's for the same colour.
#pragma once

#include <cstdint>

namespace tarvisk {

// p: four packed colours; out: their four packed colorant values.
void LutInterpolate4(const uint32_t p[4], uint32_t out[4], const uint16_t* offsets, const uint8_t* lut);
// True when LutInterpolate4 runs on packed instructions now (the build has
// them, the processor too, and the SIMD dispatcher lets them run).
bool LutInterpolate4IsPacked();
// True when the build and the processor have the packed form.
bool LutInterpolate4PackedBuilt();
// The packed (when built) or the portable form, whatever the dispatcher says.
void LutInterpolate4With(bool packed, const uint32_t p[4], uint32_t out[4], const uint16_t* offsets,
                         const uint8_t* lut);

}  // namespace tarvisk
