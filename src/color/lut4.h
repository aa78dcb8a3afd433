// Four interpolations at once, with packed 16-bit arithmetic where the
// processor has it.  Every result equals LutInterpolate's for the same colour.
#pragma once

#include <cstdint>

namespace tarvisk {

// p: four packed colours; out: their four packed colorant values.
void LutInterpolate4(const uint32_t p[4], uint32_t out[4], const uint16_t* offsets, const uint8_t* lut);
// True when LutInterpolate4 runs on packed instructions in this build.
bool LutInterpolate4IsPacked();

}  // namespace tarvisk
