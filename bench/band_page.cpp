// A letter page (8.5 x 11 in) at 600 dpi from KCMY input, four dyes, method 0
// (product 7, Draft, Plain) and method 1 (Normal), in ns per sample per plane:
//   BandPage      the whole page through NxHalfToneBand, with the wide or the
//                 stride kernel installed (processor code 5 or 4);
//   KernelPage    the same page's planes through the kernel alone;
//   MemoryPass    a plain pass over the same contone and output bytes (every
//                 sample read, every output byte written): the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/world.h"
#include "config/config.h"
#include "kernels/kernels.h"
#include "platform/platform.h"

namespace {

using namespace tarvisk;

constexpr uint16_t kResolution = 600;
constexpr uint16_t kWidth = 5100;  // 8.5 in
constexpr uint32_t kRows = 6600;   // 11 in
constexpr int kPlanes = 4;
constexpr uint32_t kBandRows = 128;
constexpr int kDistinctRows = 32;  // the page repeats this many different rows
constexpr uint32_t kOutputBytes = (kWidth + 7) / 8;
constexpr double kSamplesPerPage = double(kWidth) * kRows * kPlanes;

// Page content: per plane a smooth sweep with texture and a blank margin, so
// the span and the all-zero shortcut both see realistic rows.
struct PageRows {
  std::vector<uint8_t> planes[kDistinctRows][kPlanes];
  PageRows() {
    uint32_t seed = 2024;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int r = 0; r < kDistinctRows; ++r)
      for (int p = 0; p < kPlanes; ++p) {
        std::vector<uint8_t>& row = planes[r][p];
        row.assign(kWidth, 0);
        const uint32_t margin = 150 + 10 * p;
        for (uint32_t x = margin; x < kWidth - margin; ++x) {
          const uint32_t sweep = (x * 255u / kWidth + r * 8u + p * 60u) % 256u;
          row[x] = uint8_t(std::min<uint32_t>(255, sweep + next() % 20));
        }
      }
  }
};
const PageRows& Rows() {
  static const PageRows rows;
  return rows;
}

// A host that hands out the page's rows and one reused output row.
struct PageHost {
  uint32_t nextRow = 0;
  std::vector<uint8_t> bytes[kPlanes];
  OutputBuffer buffers[kPlanes] = {};
  DyeDescriptor dyes[kPlanes] = {};
  OutputRaster raster = {};
  uint64_t inkedBytes = 0;

  PageHost() {
    const int32_t kinds[kPlanes] = {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH, NX_DYE_Y_HIGH};
    for (int p = 0; p < kPlanes; ++p) {
      bytes[p].assign(kOutputBytes, 0);
      buffers[p].data = bytes[p].data();
      dyes[p].kind = kinds[p];
      dyes[p].levels = 2;
      dyes[p].xRes = dyes[p].yRes = kResolution;
    }
    raster.dyes = dyes;
    raster.buffers = buffers;
    raster.dyeCount = kPlanes;
    raster.rowResolution = kResolution;
  }

  static PageHost* Of(void* context) { return static_cast<PageHost*>(context); }
  static int32_t QueryRelease(void*) { return 0; }
  static int32_t GetKcmy(KCMYInput* record, void* context) {
    PageHost* host = Of(context);
    const int row = static_cast<int>(host->nextRow++ % kDistinctRows);
    for (int p = 0; p < kPlanes; ++p) {
      const std::vector<uint8_t>& data = Rows().planes[row][p];
      record->planes[p] = InputPlane{data.data(), kWidth, 0, kWidth, 0, 1};
    }
    return 0;
  }
  static int32_t GetOutput(OutputRaster** out, void* context) {
    PageHost* host = Of(context);
    for (int p = 0; p < kPlanes; ++p) {
      // Hand the row over zeroed: clear what the previous row may have set.
      OutputBuffer& b = host->buffers[p];
      if (b.count) std::memset(b.data + b.offset, 0, b.count);
      b.offset = b.count = 0;
    }
    *out = &host->raster;
    return 0;
  }
  static int32_t PutOutput(OutputRaster*, void* context) {
    PageHost* host = Of(context);
    host->inkedBytes += host->buffers[0].count;
    return 0;
  }
  HTCB Callbacks() {
    HTCB htcb{};
    htcb.QueryRelease = &QueryRelease;
    htcb.GetKCMYInput = &GetKcmy;
    htcb.GetOutputRaster = &GetOutput;
    htcb.PutOutputRaster = &PutOutput;
    return htcb;
  }
};

void SetPerSampleCounter(benchmark::State& state) {
  // An inverted rate: the time per sample of one plane (shown with an SI
  // prefix, e.g. 118.5p = 0.1185 ns).
  state.counters["per_sample_plane"] =
      benchmark::Counter(kSamplesPerPage, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- The whole page through the band driver -----------------------------------------

void BandPage(benchmark::State& state, int32_t processorCode, HalftoneKernel expected,
              int32_t quality = NX_QUALITY_DRAFT, int32_t method = 0) {
  PageHost host;
  WorldHandle handle = nullptr;
  World* world = nullptr;
  if (NxInitWorld(&handle, &world) != 0) return state.SkipWithError("NxInitWorld");
  HTCB htcb = host.Callbacks();
  NxSetHTCB(world, &htcb);
  Configuration config{};
  config.dyes = host.dyes;
  config.dyeCount = kPlanes;
  config.inputFormat = NX_INPUT_KCMY;
  config.inputXRes = config.inputYRes = kResolution;
  config.maxInputWidth = kWidth;
  config.productType = 7;
  config.mediaType = 0;
  config.printQuality = quality;
  for (DyeDescriptor& d : host.dyes) d.dyeCalibration = -1;
  if (NxSetConfiguration(world, &config) != 0 || world->halftoneMethod != method)
    return state.SkipWithError("configuration");
  world->processorCode = processorCode;  // chooses the kernel of square two-level planes
  NxStartJob(world);

  for (auto _ : state) {
    NxStartPage(world);
    for (uint32_t row = 0; row < kRows; row += kBandRows)
      if (NxHalfToneBand(world, std::min(kBandRows, kRows - row), &host) != 0) state.SkipWithError("band");
    NxEndPage(world);
  }
  if (expected && world->planes[0].kernel != expected) state.SkipWithError("another kernel was installed");
  benchmark::DoNotOptimize(host.inkedBytes);
  SetPerSampleCounter(state);
  state.counters["pages/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  NxEndJob(world);
  NxDeinitWorld(&handle);
}

void BM_BandPageWide(benchmark::State& state) { BandPage(state, kCpuPacked, PatternBinaryWideKernel); }
void BM_BandPageStride(benchmark::State& state) { BandPage(state, kCpuPentium, PatternBinaryStrideKernel); }
BENCHMARK(BM_BandPageWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandPageStride)->Unit(benchmark::kMillisecond);
// The same page at Normal quality: tone-table error diffusion (method 1).
void BM_BandPageScatter(benchmark::State& state) {
  BandPage(state, kCpuPacked, ScatterBinaryKernel, NX_QUALITY_NORMAL, 1);
}
BENCHMARK(BM_BandPageScatter)->Unit(benchmark::kMillisecond);

// ---- The page's planes through the kernel alone --------------------------------------

void KernelPage(benchmark::State& state, HalftoneKernel kernel) {
  TableHandle table = nullptr;
  const void* matrix = nullptr;
  if (FindTable(kTableType, 100, &table) != 0 || LockTable(table, &matrix) != 0)
    return state.SkipWithError("matrix 100");
  const auto* m = static_cast<const uint8_t*>(matrix);
  const unsigned period = m[0] + 1u, stride = m[1];
  std::vector<uint8_t> out[kPlanes];
  HalftonePlane planes[kPlanes] = {};
  DyeRoles roles{};
  for (int p = 0; p < kPlanes; ++p) {
    out[p].assign(kOutputBytes, 0);
    HalftonePlane& plane = planes[p];
    plane.kind = static_cast<uint32_t>(2 * p);
    plane.levels = 2;
    plane.squarePixels = 1;
    plane.matrixLast = static_cast<uint16_t>(period - 1);
    plane.matrixStride = static_cast<uint16_t>(stride);
    plane.startPixel = 144;  // the span of the page's rows, in whole groups
    plane.pixelCount = static_cast<uint16_t>((kWidth - 2 * 144) & ~7u);
    plane.out0 = out[p].data() + plane.startPixel / 8;
  }
  for (auto _ : state) {
    for (uint32_t row = 0; row < kRows; ++row) {
      const int source = static_cast<int>(row % kDistinctRows);
      for (int p = 0; p < kPlanes; ++p) {
        HalftonePlane& plane = planes[p];
        plane.input = Rows().planes[source][p].data() + plane.startPixel;
        plane.matrixRow = m + 5 + (row % period) * stride;
        std::memset(out[p].data(), 0, kOutputBytes);
        kernel(planes, static_cast<uint16_t>(p), &roles);
      }
    }
    benchmark::DoNotOptimize(out[0].data());
  }
  SetPerSampleCounter(state);
}

void BM_KernelPageWide(benchmark::State& state) { KernelPage(state, PatternBinaryWideKernel); }
void BM_KernelPageStride(benchmark::State& state) { KernelPage(state, PatternBinaryStrideKernel); }
BENCHMARK(BM_KernelPageWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelPageStride)->Unit(benchmark::kMillisecond);

// ---- The floor: read every contone byte, write every output byte --------------------

void BM_MemoryPass(benchmark::State& state) {
  std::vector<uint8_t> out[kPlanes];
  for (auto& o : out) o.assign(kOutputBytes, 0);
  for (auto _ : state) {
    for (uint32_t row = 0; row < kRows; ++row) {
      const int source = static_cast<int>(row % kDistinctRows);
      for (int p = 0; p < kPlanes; ++p) {
        const uint8_t* in = Rows().planes[source][p].data();
        uint8_t* o = out[p].data();
        std::memset(o, 0, kOutputBytes);
        for (uint32_t g = 0; g + 8 <= kWidth; g += 8) {
          uint64_t v;
          std::memcpy(&v, in + g, 8);
          o[g / 8] = static_cast<uint8_t>(v ^ (v >> 29));  // one output byte per eight samples
        }
      }
    }
    benchmark::DoNotOptimize(out[0].data());
  }
  SetPerSampleCounter(state);
}
BENCHMARK(BM_MemoryPass)->Unit(benchmark::kMillisecond);

}  // namespace
