// A hand-built plane for the tone-table error-diffusion kernels: exact-size
// sample and output rows, an error row with its two guards, a noise table of
// three arrays and a tone table, installed at a plane index other than 0.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"
#include "kernels/kernels.h"

namespace tarvisk::testing {

using Bytes = std::vector<uint8_t>;
using Errors = std::vector<int16_t>;

constexpr uint16_t kRigIndex = 2;

// Tone tables made by the rules of the shipped ones: bands of values, the
// base level counts the band, the fraction is the distance from the band's
// first value (1 has fraction 0, 255 one less than the rule).
inline Bytes ToneByBands(const std::vector<unsigned>& firsts, const std::vector<unsigned>& steps) {
  Bytes tone(1024);
  for (unsigned v = 0; v < 256; ++v) {
    unsigned band = 0;
    while (band + 1 < firsts.size() && v >= firsts[band + 1]) ++band;
    unsigned fraction = v - firsts[band];
    if (v == 1) fraction = 0;
    if (v == 255) fraction -= 1;
    tone[4 * v] = uint8_t(band);
    tone[4 * v + 1] = uint8_t(fraction);
    tone[4 * v + 2] = uint8_t(steps[band]);
    tone[4 * v + 3] = uint8_t(fraction);
  }
  return tone;
}
inline Bytes TwoLevelTone() { return ToneByBands({0}, {255}); }                     // like 701
inline Bytes FourLevelTone() { return ToneByBands({0, 85, 170}, {85, 85, 85}); }    // like 703
inline Bytes EightLevelTone() {                                                     // like 705
  return ToneByBands({0, 36, 73, 109, 146, 182, 219}, {36, 37, 36, 37, 36, 37, 36});
}

inline void SetEntry(Bytes& tone, unsigned s, uint8_t base, uint8_t fraction1, uint8_t step, uint8_t fraction3) {
  tone[4 * s] = base;
  tone[4 * s + 1] = fraction1;
  tone[4 * s + 2] = step;
  tone[4 * s + 3] = fraction3;
}

struct ScatterRig {
  Bytes samples;
  Errors errorStore;  // guard, entries, guard
  Errors noise = Errors(768, 32000);
  Bytes tone = TwoLevelTone();
  Bytes matrix, matrixAlt;
  Bytes out[3];
  HalftonePlane planes[6] = {};
  DyeRoles roles = {{0, 1, 2, 3, 4, 5}};

  // entries: error entries the row needs (samples, or pairs of samples).
  explicit ScatterRig(Bytes input, unsigned entries = 0) : samples(std::move(input)) {
    if (entries == 0) entries = unsigned(samples.size());
    errorStore.assign(entries + 2, 0);
    for (auto& o : out) o.assign(samples.size() / 8, 0);
    HalftonePlane& p = plane();
    p.pixelCount = uint16_t(samples.size());
    p.input = samples.data();
    p.out0 = out[0].data();
    p.out1 = out[1].data();
    p.out2 = out[2].data();
    p.rowParity = 1;
    p.squarePixels = 1;
    p.levels = 2;
    Attach();
  }
  // Re-point the plane at the rig's tables (after they were replaced).
  void Attach() {
    HalftonePlane& p = plane();
    p.errorRow = errorStore.data() + 1;
    p.noiseTable = noise.data();
    p.toneTable = tone.data();
    p.matrixRow = matrix.data();
    p.matrixRowAlt = matrixAlt.data();
  }
  HalftonePlane& plane() { return planes[kRigIndex]; }
  int16_t* E() { return errorStore.data() + 1; }
  Errors Entries() const { return Errors(errorStore.begin() + 1, errorStore.end() - 1); }
  void SetEntries(const Errors& e) { std::copy(e.begin(), e.end(), errorStore.begin() + 1); }
  void Run(HalftoneKernel kernel) {
    Attach();
    kernel(planes, kRigIndex, &roles);
  }
};

}  // namespace tarvisk::testing
