// A hand-built plane for the threshold-matrix kernels: exact-size sample,
// output and matrix buffers (so a sanitizer build catches any stray access),
// installed at a plane index other than 0 among six planes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/records.h"
#include "kernels/kernels.h"
#include "kernels/pattern_rows.h"

namespace tarvisk::testing {

constexpr uint16_t kRigIndex = 3;

struct PatternRig {
  std::vector<uint8_t> samples;
  std::vector<uint8_t> matrix;     // the threshold row (stride bytes)
  std::vector<uint8_t> matrixAlt;  // the row of a doubled second row
  std::vector<uint8_t> out[3];
  HalftonePlane planes[6] = {};
  DyeRoles roles = {{0, 1, 2, 3, 4, 5}};

  PatternRig(std::vector<uint8_t> input, std::vector<uint8_t> row, unsigned period, unsigned stride)
      : samples(std::move(input)), matrix(std::move(row)) {
    for (auto& o : out) o.assign(samples.size() / 8, 0);
    HalftonePlane& p = plane();
    p.pixelCount = uint16_t(samples.size());
    p.input = samples.data();
    p.out0 = out[0].data();
    p.out1 = out[1].data();
    p.out2 = out[2].data();
    p.matrixRow = matrix.data();
    p.matrixLast = uint16_t(period - 1);
    p.matrixStride = uint16_t(stride);
    p.squarePixels = 1;
    p.levels = 2;
  }
  HalftonePlane& plane() { return planes[kRigIndex]; }
  void SetAlt(std::vector<uint8_t> row) {
    matrixAlt = std::move(row);
    plane().matrixRowAlt = matrixAlt.data();
  }
  void Run(HalftoneKernel kernel) { kernel(planes, kRigIndex, &roles); }
};

// A period repeated across the stride.
inline std::vector<uint8_t> RepeatRow(const std::vector<uint8_t>& period, unsigned stride) {
  std::vector<uint8_t> row(stride);
  for (unsigned i = 0; i < stride; ++i) row[i] = period[i % period.size()];
  return row;
}

inline void WidePortable(HalftonePlane* p, uint16_t i, const DyeRoles*) {
  PatternBinaryWideKernelWith(WideForm::Portable, p, i);
}
inline void WideSse2(HalftonePlane* p, uint16_t i, const DyeRoles*) { PatternBinaryWideKernelWith(WideForm::Sse2, p, i); }
inline void WideAvx2(HalftonePlane* p, uint16_t i, const DyeRoles*) { PatternBinaryWideKernelWith(WideForm::Avx2, p, i); }

struct NamedKernel {
  std::string name;
  HalftoneKernel kernel;
};
inline void PrintTo(const NamedKernel& k, std::ostream* os) { *os << k.name; }

// Every form of the wide kernel this processor runs (the portable one always).
inline std::vector<NamedKernel> WideForms() {
  std::vector<NamedKernel> forms{{"WidePortable", WidePortable}};
  if (WideFormAvailable(WideForm::Sse2)) forms.push_back({"WideSse2", WideSse2});
  if (WideFormAvailable(WideForm::Avx2)) forms.push_back({"WideAvx2", WideAvx2});
  forms.push_back({"WideSelected", PatternBinaryWideKernel});
  return forms;
}

}  // namespace tarvisk::testing
