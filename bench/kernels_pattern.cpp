// Threshold-matrix kernels over one output row of a letter page at 600 dpi
// (5104 samples: 8.5 in x 600 rounded up to whole groups), in ns per sample.
// The wide kernel runs in every form the processor has, beside the stride
// walk it must equal, and beside a plain pass over the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "contone_rows.h"
#include "kernels/kernels.h"
#include "kernels/pattern_rows.h"
#include "platform/platform.h"

namespace tarvisk {
namespace {

using bench::kContoneNames;
using bench::kSamples;
std::vector<uint8_t> ContoneRow(int kind) { return bench::ContoneRow(kind, 12345u); }

// The shipped matrix when the tables are built in, else a made-up one of the
// same shape (period, stride, row repeated across the stride).
struct Matrix {
  std::vector<uint8_t> rows;
  unsigned period = 8, stride = 64;
};
Matrix LoadMatrix(uint16_t id, unsigned period, unsigned stride) {
  Matrix m;
  TableHandle handle = nullptr;
  const void* data = nullptr;
  if (FindTable(kTableType, id, &handle) == 0 && LockTable(handle, &data) == 0 && data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    m.period = bytes[0] + 1u;
    m.stride = bytes[1];
    m.rows.assign(bytes + 5, bytes + 5 + m.period * m.stride);
    return m;
  }
  m.period = period;
  m.stride = stride;
  m.rows.resize(period * stride);
  for (unsigned i = 0; i < m.rows.size(); ++i) m.rows[i] = uint8_t(1 + ((i % stride) % period * 97 + i / stride * 31) % 255);
  return m;
}

struct Bench {
  std::vector<uint8_t> input;
  std::vector<uint8_t> out[3];
  std::vector<uint8_t> cuts[3];
  std::vector<uint8_t> tone;
  Matrix matrix;
  HalftonePlane planes[6] = {};
  DyeRoles roles = {{0, 1, 2, 3, 4, 5}};

  Bench(int contone, uint16_t matrixId, unsigned period, unsigned stride, unsigned levels, bool square)
      : input(ContoneRow(contone)), tone(1024), matrix(LoadMatrix(matrixId, period, stride)) {
    for (auto& o : out) o.assign(kSamples / 8, 0);
    for (int i = 0; i < 3; ++i) {
      cuts[i].resize(256);
      for (unsigned s = 0; s < 256; ++s) cuts[i][s] = uint8_t(std::min(255u, s * (3 - i) / 2));
    }
    for (unsigned s = 0; s < 256; ++s) {
      tone[4 * s] = uint8_t(s / 86);
      tone[4 * s + 1] = uint8_t((s % 86) * 3);
      tone[4 * s + 2] = 255;
    }
    HalftonePlane& p = planes[0];
    p.pixelCount = kSamples;
    p.input = input.data();
    p.out0 = out[0].data();
    p.out1 = out[1].data();
    p.out2 = out[2].data();
    p.matrixLast = uint16_t(matrix.period - 1);
    p.matrixStride = uint16_t(matrix.stride);
    p.matrixPhase = 16;
    p.squarePixels = square;
    p.levels = uint16_t(levels);
    for (int i = 0; i < 3; ++i) p.levelCuts[i] = cuts[i].data();
    p.toneTable = tone.data();
  }

  void Run(benchmark::State& state, HalftoneKernel kernel) {
    unsigned row = 0;
    for (auto _ : state) {
      planes[0].matrixRow = matrix.rows.data() + (row++ % matrix.period) * matrix.stride;
      for (auto& o : out) std::memset(o.data(), 0, o.size());  // the host hands rows over zeroed
      kernel(planes, 0, &roles);
      benchmark::DoNotOptimize(out[0].data());
      benchmark::ClobberMemory();
    }
    state.counters["ns/sample"] =
        benchmark::Counter(double(kSamples), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
};

void WidePortable(HalftonePlane* p, uint16_t i, const DyeRoles*) { PatternBinaryWideKernelWith(WideForm::Portable, p, i); }
void WideSse2(HalftonePlane* p, uint16_t i, const DyeRoles*) { PatternBinaryWideKernelWith(WideForm::Sse2, p, i); }
void WideAvx2(HalftonePlane* p, uint16_t i, const DyeRoles*) { PatternBinaryWideKernelWith(WideForm::Avx2, p, i); }

// Method 0 (matrix 100) and method 7 (matrix 103) rows, one bit per sample.
template <HalftoneKernel kKernel>
void BM_Binary(benchmark::State& state) {
  const bool method7 = state.range(1) != 0;
  Bench b(int(state.range(0)), method7 ? 103 : 100, method7 ? 40 : 8, method7 ? 120 : 64, 2, true);
  state.SetLabel(std::string(kContoneNames[state.range(0)]) + (method7 ? " m103" : " m100"));
  b.Run(state, kKernel);
}

void BM_BinaryHalfMode(benchmark::State& state) {
  Bench b(int(state.range(0)), 100, 8, 64, 2, false);
  state.SetLabel(kContoneNames[state.range(0)]);
  b.Run(state, PatternBinaryKernel);
}

void BM_Levels(benchmark::State& state) {
  Bench b(0, 100, 8, 64, unsigned(state.range(0)), true);
  state.SetLabel(std::to_string(state.range(0)) + " levels, photo");
  b.Run(state, PatternLevelsKernel);
}

void BM_ToneTable(benchmark::State& state) {
  Bench b(0, 105, 8, 64, 4, true);
  state.SetLabel("4 levels, photo");
  b.Run(state, PatternToneTableKernel);
}

void BM_Empty(benchmark::State& state) {
  Bench b(0, 100, 8, 64, 2, true);
  b.Run(state, EmptyKernel);
}

// A plain pass over the same bytes: read every sample, write one byte per
// eight (the least any one-bit kernel must do).
void BM_MemoryPass(benchmark::State& state) {
  const std::vector<uint8_t> input = ContoneRow(0);
  std::vector<uint8_t> out(kSamples / 8);
  for (auto _ : state) {
    std::memset(out.data(), 0, out.size());
    for (unsigned g = 0; g < kSamples / 8; ++g) {
      uint64_t v;
      std::memcpy(&v, input.data() + 8 * g, 8);
      out[g] |= uint8_t(v ^ (v >> 29));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns/sample"] =
      benchmark::Counter(double(kSamples), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BinaryArgs(benchmark::internal::Benchmark* b) {
  for (int contone : {0, 1, 2})
    for (int method7 : {0, 1}) b->Args({contone, method7});
}

BENCHMARK(BM_MemoryPass);
BENCHMARK(BM_Empty);
BENCHMARK(BM_Binary<PatternBinaryKernel>)->Name("PatternBinary")->Args({0, 0})->Args({1, 0})->Args({2, 0});
BENCHMARK(BM_Binary<PatternBinaryStrideKernel>)->Name("PatternBinaryStride")->Apply(BinaryArgs);
BENCHMARK(BM_Binary<PatternBinaryWideKernel>)->Name("PatternBinaryWide")->Apply(BinaryArgs);
BENCHMARK(BM_Binary<WidePortable>)->Name("PatternBinaryWide/portable")->Apply(BinaryArgs);
BENCHMARK(BM_Binary<WideSse2>)->Name("PatternBinaryWide/sse2")->Apply(BinaryArgs);
BENCHMARK(BM_Binary<WideAvx2>)->Name("PatternBinaryWide/avx2")->Apply(BinaryArgs);
BENCHMARK(BM_BinaryHalfMode)->Name("PatternBinary/half")->Arg(0)->Arg(2);
BENCHMARK(BM_Levels)->Name("PatternLevels")->Arg(3)->Arg(4)->Arg(8);
BENCHMARK(BM_ToneTable)->Name("PatternToneTable");

}  // namespace
}  // namespace tarvisk

BENCHMARK_MAIN();
