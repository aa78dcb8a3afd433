// Tone-table error-diffusion kernels over rows of a letter page at 600 dpi
// (5104 samples), row after row on one error row with the serpentine
// direction alternating, in ns per sample.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "contone_rows.h"
#include "kernels/kernels.h"
#include "platform/platform.h"

namespace tarvisk {
namespace {

using bench::kContoneNames;
using bench::kSamples;
// The fixed seed gives every kernel the same row for a given kind.
std::vector<uint8_t> ContoneRow(int kind) { return bench::ContoneRow(kind, 777u); }

// A shipped table's payload, or the given stand-in when it is not built in.
std::vector<uint8_t> Table(uint16_t id, size_t size, std::vector<uint8_t> standIn) {
  TableHandle handle = nullptr;
  const void* data = nullptr;
  if (FindTable(kTableType, id, &handle) == 0 && LockTable(handle, &data) == 0 && data && TableSize(handle) >= size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
  }
  return standIn;
}

// Four bytes per tone: band index, offset within the band, band width, offset again. With 3 bands
// the width is 86, so tone 200 becomes 2, 28, 86, 28.
std::vector<uint8_t> ToneStandIn(unsigned bands) {
  std::vector<uint8_t> tone(1024);
  // The extra 1 keeps the top tone in the last band: for 7 bands the width is 37 and 255 / 37 is
  // 6, whereas 36 would give 7.
  const unsigned width = 256 / bands + 1;
  for (unsigned s = 0; s < 256; ++s) {
    tone[4 * s] = uint8_t(s / width);
    tone[4 * s + 1] = tone[4 * s + 3] = uint8_t(s % width);
    // A single band has width 257, which does not fit a byte, so 255 is stored.
    tone[4 * s + 2] = uint8_t(bands == 1 ? 255 : width);
  }
  return tone;
}

// Lays out 768 16-bit values from 5 to 68 as raw bytes, the form Table returns. As 37 is odd, all
// 64 values occur before the sequence repeats.
std::vector<uint8_t> NoiseStandIn() {
  std::vector<uint8_t> bytes(1536);
  for (unsigned i = 0; i < 768; ++i) {
    const int16_t v = int16_t(5 + (i * 37) % 64);
    std::memcpy(&bytes[2 * i], &v, 2);
  }
  return bytes;
}

// Owns every buffer that planes[0] points into, so the vectors must not be resized after
// construction, and a copy would still point at the original's data.
struct Bench {
  std::vector<uint8_t> input;
  std::vector<uint8_t> out[3];
  std::vector<int16_t> errors = std::vector<int16_t>(kSamples + 2, 0);
  std::vector<int16_t> noise = std::vector<int16_t>(768);
  std::vector<uint8_t> tone;
  std::vector<uint8_t> matrix;  // 128 rows of 128
  HalftonePlane planes[6] = {};
  DyeRoles roles = {{0, 1, 2, 3, 4, 5}};

  Bench(int contone, uint16_t toneId, unsigned bands, bool square) : input(ContoneRow(contone)) {
    for (auto& o : out) o.assign(kSamples / 8, 0);
    const auto noiseBytes = Table(121, 1536, NoiseStandIn());
    std::memcpy(noise.data(), noiseBytes.data(), 1536);
    tone = Table(toneId, 1024, ToneStandIn(bands));
    std::vector<uint8_t> standIn(5 + 128 * 128);
    for (unsigned i = 0; i < standIn.size(); ++i) standIn[i] = uint8_t(1 + (i * 167) % 255);
    const auto m = Table(102, 5 + 128 * 128, standIn);
    matrix.assign(m.begin() + 5, m.end());
    HalftonePlane& p = planes[0];
    p.pixelCount = kSamples;
    p.input = input.data();
    p.out0 = out[0].data();
    p.out1 = out[1].data();
    p.out2 = out[2].data();
    p.toneTable = tone.data();
    p.noiseTable = noise.data();
    // Starting one element in leaves a spare entry on both sides, so indexes -1 and kSamples stay
    // inside the vector.
    p.errorRow = errors.data() + 1;
    p.squarePixels = square;
    p.matrixLast = 127;
    p.matrixStride = 128;
    p.matrixPhase = 32;
  }

  void Run(benchmark::State& state, HalftoneKernel kernel) {
    // Reseeding gives each benchmark run the same sequence of noise indexes.
    SeedRandom(1);
    unsigned row = 0;
    for (auto _ : state) {
      HalftonePlane& p = planes[0];
      // The row counter is raised first, so the first row has parity 1 and uses matrix row 1; row
      // 128 wraps to matrix row 0. The error row is not cleared in between.
      p.rowParity = int16_t(++row & 1);
      p.noiseIndex = int16_t(NextRandom() & 0xFF);
      p.matrixRow = matrix.data() + (row % 128) * 128;
      // This clearing happens inside the timed loop, so its cost is part of the reported figure.
      for (auto& o : out) std::memset(o.data(), 0, o.size());  // the host hands rows over zeroed
      kernel(planes, 0, &roles);
      benchmark::DoNotOptimize(out[0].data());
      benchmark::ClobberMemory();
    }
    // No nanosecond scaling is applied here: the value is in seconds per sample, so 10.208 us per
    // row gives 2e-9.
    state.counters["ns/sample"] =
        benchmark::Counter(double(kSamples), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
};

struct KernelCase {
  HalftoneKernel kernel;
  uint16_t toneId;
  unsigned bands;
  bool square;
};

// The argument picks both the row content and its label, so it must be a valid index into
// kContoneNames.
void BM_Scatter(benchmark::State& state, KernelCase c) {
  Bench b(int(state.range(0)), c.toneId, c.bands, c.square);
  state.SetLabel(kContoneNames[state.range(0)]);
  b.Run(state, c.kernel);
}

// The band count is one less than the number of output levels: 1 for binary, 3 for four levels, 7
// for eight.
constexpr KernelCase kBinary{ScatterBinaryKernel, 701, 1, true};
constexpr KernelCase kThirds{ScatterThirdsBinaryKernel, 701, 1, false};
constexpr KernelCase kPattern{ScatterPatternBinaryKernel, 701, 1, false};
constexpr KernelCase kFour{ScatterFourLevelKernel, 703, 3, true};
constexpr KernelCase kEight{ScatterEightLevelKernel, 705, 7, true};

// The range 0 to 2 runs each kernel on the photo, flat and text rows in turn.
BENCHMARK_CAPTURE(BM_Scatter, ScatterBinary, kBinary)->DenseRange(0, 2);
BENCHMARK_CAPTURE(BM_Scatter, ScatterThirdsBinary, kThirds)->DenseRange(0, 2);
BENCHMARK_CAPTURE(BM_Scatter, ScatterPatternBinary, kPattern)->DenseRange(0, 2);
BENCHMARK_CAPTURE(BM_Scatter, ScatterFourLevel, kFour)->DenseRange(0, 2);
BENCHMARK_CAPTURE(BM_Scatter, ScatterEightLevel, kEight)->DenseRange(0, 2);

}  // namespace
}  // namespace tarvisk

BENCHMARK_MAIN();
