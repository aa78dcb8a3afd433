// Joint cyan/magenta, six-dye and split-resolution kernels on one row of a
// letter page at 600 dpi (5100 samples, rounded up to whole groups of
// eight).  Reported as ns per sample per plane: a joint kernel's time is
// divided by the number of planes it halftones.  Rows alternate direction and
// carry their error and distance state from one iteration to the next, as the
// rows of a page do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "core/records.h"
#include "kernels/kernels.h"

namespace tarvisk {
namespace {

constexpr int kSamples = 5104;  // 8.5 in at 600 dpi, rounded up to a multiple of 8

enum class Content {
  Ramp,       // every value across the row, shifted per plane
  Highlight,  // light tones, where the joint decisions do most of their work
};

struct Page {
  Page(Content content, int planeCount, int outFactor) : planeCount(planeCount) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> jitter(-6, 6);
    for (int i = 0; i < planeCount; ++i) {
      input[i].resize(kSamples);
      for (int x = 0; x < kSamples; ++x) {
        const int shifted = (x + i * kSamples / 5) % kSamples;
        const int base = content == Content::Ramp ? shifted * 255 / kSamples : 8 + (shifted / 64 + 7 * i) % 32;
        input[i][x] = static_cast<uint8_t>(std::clamp(base + jitter(rng), 1, 255));
      }
      error[i].assign(kSamples + 2, 0);
      distance[i].assign(kSamples + 1, 9);
      for (auto& o : out[i]) o.assign(kSamples * outFactor / 8, 0);
      HalftonePlane& p = planes[i];
      p.pixelCount = kSamples;
      p.input = input[i].data();
      p.out0 = out[i][0].data();
      p.out1 = out[i][1].data();
      p.out2 = out[i][2].data();
      p.errorRow = error[i].data() + 1;
      p.distanceRow = distance[i].data();
      p.matrixRow = matrix.data();
      p.matrixLast = 7;
      p.toneTable = tone.data();
      p.noiseTable = noise.data();
      p.pairModeTable = modes.data();
    }
    // Thresholds 5..68 like the shipped sequence.
    std::uniform_int_distribution<int> n(5, 68);
    for (auto& v : noise) v = static_cast<int16_t>(n(rng));
    for (int k = 0; k < 8; ++k) matrix[k] = static_cast<uint8_t>(1 + (k * 37) % 85);
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c) modes[16 * r + c] = static_cast<uint8_t>(r + c < 12 ? 3 : (r * 3 + c) % 4);
    }
  }

  // Tone table: bands of 256 / (levels - 1) values, fraction above the band's
  // lower edge, step one band.
  void Levels(int levels) {
    const int band = 255 / (levels - 1);
    for (int s = 0; s < 256; ++s) {
      const int base = std::min(s / band, levels - 2);
      tone[4 * s + 0] = static_cast<uint8_t>(base);
      tone[4 * s + 1] = static_cast<uint8_t>(std::min(s - base * band, 255));
      tone[4 * s + 2] = static_cast<uint8_t>(band);
      tone[4 * s + 3] = static_cast<uint8_t>(std::min(s - base * band, 255));
    }
  }

  int planeCount;
  std::array<std::vector<uint8_t>, 6> input;
  std::array<std::vector<int16_t>, 6> error;
  std::array<std::vector<uint8_t>, 6> distance;
  std::array<std::array<std::vector<uint8_t>, 3>, 6> out;
  std::vector<int16_t> noise = std::vector<int16_t>(3 * kNoiseArray);
  std::vector<uint8_t> tone = std::vector<uint8_t>(1024);
  std::vector<uint8_t> matrix = std::vector<uint8_t>(8);
  std::vector<uint8_t> modes = std::vector<uint8_t>(256);
  HalftonePlane planes[6]{};
  DyeRoles roles{{0, 1, 2, 3, 4, 5}};
};

struct Setup {
  HalftoneKernel kernel;
  int planes;     // planes the kernel halftones in one call
  int levels;     // tone table levels
  int outFactor;  // output bits per sample per bit plane
};

void Run(benchmark::State& state, Setup setup, Content content) {
  Page page(content, std::max(setup.planes, 3), setup.outFactor);
  page.Levels(setup.levels);
  int16_t noiseIndex = 0;
  int16_t parity = 1;
  for (auto _ : state) {
    for (int i = 0; i < page.planeCount; ++i) {
      page.planes[i].noiseIndex = noiseIndex;
      page.planes[i].rowParity = parity;
    }
    noiseIndex = static_cast<int16_t>((noiseIndex + 97) & 0xFF);
    parity = static_cast<int16_t>(1 - parity);
    setup.kernel(page.planes, 0, &page.roles);
    benchmark::DoNotOptimize(page.out[0][0].data());
    benchmark::ClobberMemory();
  }
  const double units = static_cast<double>(kSamples) * setup.planes;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * units));
  // Seconds per sample per plane (printed with its SI prefix, e.g. 2.1n).
  state.counters["per_sample_plane"] =
      benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#define TARVISK_JOINT_BENCH(name, ...)                                                          \
  void name##Ramp(benchmark::State& s) { Run(s, Setup{__VA_ARGS__}, Content::Ramp); }           \
  void name##Highlight(benchmark::State& s) { Run(s, Setup{__VA_ARGS__}, Content::Highlight); } \
  BENCHMARK(name##Ramp);                                                                        \
  BENCHMARK(name##Highlight)

TARVISK_JOINT_BENCH(CyanMagentaBinary, ScatterCyanMagentaBinaryKernel, 2, 2, 1);
TARVISK_JOINT_BENCH(CyanMagentaFourLevel, ScatterCyanMagentaFourLevelKernel, 2, 4, 1);
TARVISK_JOINT_BENCH(CyanMagentaEightLevel, ScatterCyanMagentaEightLevelKernel, 2, 8, 1);
TARVISK_JOINT_BENCH(SixDye, ScatterSixDyeKernel, 6, 2, 2);
TARVISK_JOINT_BENCH(SixDyeSpaced, ScatterSixDyeSpacedKernel, 6, 2, 2);
TARVISK_JOINT_BENCH(PatternFourLevel, PatternFourLevelKernel, 1, 4, 1);
TARVISK_JOINT_BENCH(PatternDoubleWidth, ScatterPatternDoubleWidthKernel, 1, 2, 2);
TARVISK_JOINT_BENCH(CyanMagentaPair, CyanMagentaPairKernel, 2, 4, 2);

}  // namespace
}  // namespace tarvisk

BENCHMARK_MAIN();
