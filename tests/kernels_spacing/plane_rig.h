// A single halftone plane with its rows allocated to the exact sizes the band
// engine gives them: the error row with one guard entry before and after, the
// distance row with one spare byte after, the output rows one bit per sample.
// Under the address sanitizer any access beyond those is reported.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "core/records.h"
#include "kernels/kernels.h"

namespace tarvisk::spacing_test {

struct PlaneRig {
  // count contone samples; positions = diffused positions (count / 2 at half
  // resolution).
  explicit PlaneRig(int count, bool square = true)
      : input(count, 0),
        partnerInput(count, 0),
        errorStore(Positions(count, square) + 2, 0),
        distanceStore(Positions(count, square) + 1, 128),
        partnerDistance(Positions(count, square) + 1, 128),
        noise(3 * kNoiseArray, 0),
        matrix(64, 128),
        matrixAlt(64, 128) {
    for (auto& o : out) o.assign(count / 8, 0);
    for (int i = 0; i < kNoiseArray; ++i) noise[i] = static_cast<int16_t>(30);
    HalftonePlane& p = planes[0];
    p.pixelCount = static_cast<uint16_t>(count);
    p.squarePixels = square ? 1 : 0;
    p.levels = 2;
    p.lowCut = 4;
    p.matrixLast = 7;
    HalftonePlane& q = planes[1];
    q.pixelCount = p.pixelCount;
    q.squarePixels = p.squarePixels;
  }

  static int Positions(int count, bool square) { return square ? count : count / 2; }
  int positions() const { return static_cast<int>(distanceStore.size()) - 1; }

  HalftonePlane& plane() { return planes[0]; }
  int16_t& E(int j) { return errorStore[j + 1]; }  // j = -1 .. positions
  uint8_t& D(int j) { return distanceStore[j]; }   // j = 0 .. positions (spare)
  int16_t* threshold() { return noise.data(); }
  int16_t* second() { return noise.data() + kNoiseArray; }
  int16_t* third() { return noise.data() + 2 * kNoiseArray; }

  bool Bit(int plane, int x) const { return (out[plane][x / 8] >> (7 - x % 8)) & 1; }
  int Bits(int plane) const {
    int n = 0;
    for (uint8_t b : out[plane]) n += __builtin_popcount(b);
    return n;
  }

  // Points the plane record at the rig's storage and runs the kernel.
  void Run(HalftoneKernel kernel) {
    HalftonePlane& p = planes[0];
    p.input = input.data();
    p.out0 = out[0].data();
    p.out1 = out[1].data();
    p.out2 = out[2].data();
    p.noiseTable = noise.data();
    p.errorRow = errorStore.data() + 1;
    p.distanceRow = distanceStore.data();
    p.matrixRow = matrix.data();
    p.matrixRowAlt = matrixAlt.data();
    p.levelCuts[0] = cuts[0].empty() ? nullptr : cuts[0].data();
    p.levelCuts[1] = cuts[1].empty() ? nullptr : cuts[1].data();
    p.levelCuts[2] = cuts[2].empty() ? nullptr : cuts[2].data();
    if (p.paired) {
      p.partner = 1;
      p.partnerInput = partnerInput.data();
      p.partnerDistanceRow = partnerDistance.data();
      planes[1].input = partnerInput.data();
      planes[1].startPixel = p.startPixel;
      planes[1].distanceRow = partnerDistance.data();
    }
    kernel(planes, 0, &roles);
  }

  std::vector<uint8_t> input;
  std::vector<uint8_t> partnerInput;
  std::vector<int16_t> errorStore;
  std::vector<uint8_t> distanceStore;
  std::vector<uint8_t> partnerDistance;
  std::vector<int16_t> noise;
  std::vector<uint8_t> matrix;
  std::vector<uint8_t> matrixAlt;
  std::vector<uint8_t> cuts[3];
  std::vector<uint8_t> out[3];
  HalftonePlane planes[6]{};
  DyeRoles roles{{0, 1, 2, 3, 4, 5}};
};

// Rows of varied content: runs of blank paper, highlights and darker tones.
inline void FillVaried(std::vector<uint8_t>& row, std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 5), value(0, 255), light(1, 40), run(1, 40);
  size_t x = 0;
  while (x < row.size()) {
    const int k = kind(rng);
    const size_t n = std::min<size_t>(run(rng), row.size() - x);
    for (size_t i = 0; i < n; ++i, ++x) row[x] = k == 0 ? 0 : k < 3 ? static_cast<uint8_t>(light(rng)) : value(rng);
  }
}

}  // namespace tarvisk::spacing_test
