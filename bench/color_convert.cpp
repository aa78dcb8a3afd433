// RGB 24 conversion of a 300 dpi letter page (2550 x 3300 pixels) into four
// contone rows: the portable converter with its colour cache against the
// packed converter, in ns per pixel.  The converters run on a hand-built
// World with the shipped colour table and interpolation offsets; every row
// is handed over as the band driver would (one band for the whole page).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/world.h"
#include "color/color.h"
#include "color/converter.h"
#include "color/lut4.h"
#include "platform/platform.h"

namespace {

constexpr int kWidth = 2550, kHeight = 3300;
// The skip message in ConvertPage spells out both table numbers, so it has to change together with
// these.
constexpr uint16_t kColorTable = 210;
constexpr uint16_t kOffsets = 122;

// The values index the page cache in Page and travel through Arg() as plain integers, so they must
// stay 0 to 2 unless that array grows too.
enum Content { kPhoto = 0, kChart = 1, kSmooth = 2 };

// Photo: smooth gradients with sensor-like noise, every row different.
// Chart: flat patches and white margins, rows repeat within each patch.
// Smooth: the photo's gradients without the noise.
const std::vector<uint8_t>& Page(Content content) {
  // Each page is built on first request and kept, so later runs with the same content, for either
  // converter, read identical bytes.
  static std::vector<uint8_t> pages[3];
  std::vector<uint8_t>& page = pages[content];
  if (!page.empty()) return page;
  page.resize(static_cast<size_t>(kWidth) * kHeight * 3);
  // A fixed seed per content makes the noise the same in every process, which keeps results
  // comparable.
  std::mt19937 rng(content + 1);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = page.data() + static_cast<size_t>(y) * kWidth * 3;
    for (int x = 0; x < kWidth; ++x) {
      int r, g, b;
      if (content == kPhoto || content == kSmooth) {
        const double u = x / double(kWidth), v = y / double(kHeight);
        r = int(255 * (0.5 + 0.5 * std::sin(6.0 * u + 2.0 * v)));
        g = int(255 * (0.5 + 0.5 * std::cos(4.0 * v - 3.0 * u)));
        b = int(255 * u * v);
        // Noise of -4 to 4 can push a channel outside a byte, for example 255 + 4 = 259, which is
        // why the store below clamps.
        if (content == kPhoto) r += int(rng() % 9) - 4, g += int(rng() % 9) - 4, b += int(rng() % 9) - 4;
      } else {
        const bool margin = x < 150 || x >= kWidth - 150 || y < 150 || y >= kHeight - 150;
        // Patches are 300 pixels square, one inch at 300 dpi. Pixel (600, 300) gives px 2 and py
        // 1, hence r 85, g 79, b 171.
        const int px = x / 300, py = y / 300;
        r = margin ? 255 : (px * 37 + py * 11) % 256;
        g = margin ? 255 : (px * 13 + py * 53) % 256;
        b = margin ? 255 : (px * 71 + py * 29) % 256;
      }
      row[3 * x] = static_cast<uint8_t>(std::clamp(r, 0, 255));
      row[3 * x + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      row[3 * x + 2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
    }
  }
  return page;
}

// Finds and locks both tables once. The raw pointers are used by every later run, so the tables
// stay locked.
struct Tables {
  tarvisk::TableHandle lutHandle = nullptr, offsetHandle = nullptr;
  const uint8_t* lut = nullptr;
  const uint16_t* offsets = nullptr;
  bool ok = false;
  Tables() {
    const void* a = nullptr;
    const void* b = nullptr;
    // The chain stops at the first failure, leaving the pointers not yet reached null; callers
    // must test ok before using lut or offsets.
    ok = tarvisk::FindTable(tarvisk::kTableType, kColorTable, &lutHandle) == 0 &&
         tarvisk::LockTable(lutHandle, &a) == 0 &&
         tarvisk::FindTable(tarvisk::kTableType, kOffsets, &offsetHandle) == 0 &&
         tarvisk::LockTable(offsetHandle, &b) == 0;
    lut = static_cast<const uint8_t*>(a);
    offsets = static_cast<const uint16_t*>(b);
  }
};

template <class Converter>
void ConvertPage(benchmark::State& state) {
  // One instance per converter type, set up before the timed loop starts.
  static Tables tables;
  if (!tables.ok) {
    state.SkipWithError("shipped tables 210 and 122 not found");
    return;
  }
  const auto content = static_cast<Content>(state.range(0));
  const std::vector<uint8_t>& page = Page(content);

  auto world = std::make_unique<World>();
  std::vector<uint8_t> rows[4];
  for (int i = 0; i < 4; ++i) {
    rows[i].assign(kWidth, 0);
    world->colorantRows[i].buffer = rows[i].data();
    world->colorantRows[i].capacity = kWidth;
  }
  // Two 32-bit words per entry. The loop below does not refill the cache, so its contents can
  // carry over from one page to the next.
  std::vector<uint32_t> cache(tarvisk::kColorCacheEntries * 2, 0);
  cache[0] = tarvisk::kColorCacheEmptyKey;
  world->dyeSetKind = 2;
  world->kXRatio = world->cXRatio = 1;
  world->halftoneMethod = 0;
  world->config.dyeCount = 4;
  world->config.inputFormat = 3;
  auto& t = world->bandTables;
  t.primaryLut = const_cast<uint8_t*>(tables.lut);
  t.tetraOffsets = tables.offsets;
  t.colorCache = cache.data();

  Converter converter;
  RGB24Input record{};
  uint64_t checksum = 0;
  for (auto _ : state) {
    // Without this reset, row 0 could be matched against a row pointer left from the end of the
    // previous iteration's page.
    t.prevRowData[0] = nullptr;  // band start
    for (int y = 0; y < kHeight; ++y) {
      // Rows are packed without padding, so each starts 7650 bytes (2550 x 3) after the one
      // before.
      record.planes[0] = {page.data() + static_cast<size_t>(y) * kWidth * 3, kWidth, 0, kWidth, 0, 3};
      t.inputRecord = &record;
      // The span is set again for every row so that each call covers the full width from sample 0.
      t.spanFirstSample = 0;
      t.spanWidth = kWidth;
      t.spanByteOffset = 0;
      converter.GeneratePixels(world.get());
      // Reading one output byte per row, at a moving column, ties the converter's output to a
      // value the compiler must keep.
      checksum += rows[1][y % kWidth];
    }
    benchmark::DoNotOptimize(checksum);
  }
  const double pixels = double(kWidth) * kHeight;
  // The inverted rate is time divided by this value per iteration; the 1e-9 factor turns seconds
  // into nanoseconds. A page of 8,415,000 pixels in 84.15 ms reports 10.
  state.counters["ns_per_pixel"] =
      benchmark::Counter(pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["pages_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(content == kPhoto ? "photo" : content == kChart ? "chart" : "smooth");
}

void Portable(benchmark::State& state) { ConvertPage<tarvisk::InterleavedRgbConverter>(state); }
void Packed(benchmark::State& state) {
  ConvertPage<tarvisk::InterleavedRgbSimdConverter>(state);
  // Shows whether the packed interpolation was in use, so that a run without it is not mistaken
  // for a packed result.
  state.counters["sse2"] = tarvisk::LutInterpolate4IsPacked() ? 1 : 0;
}

BENCHMARK(Portable)->Arg(kPhoto)->Arg(kSmooth)->Arg(kChart)->Unit(benchmark::kMillisecond);
BENCHMARK(Packed)->Arg(kPhoto)->Arg(kSmooth)->Arg(kChart)->Unit(benchmark::kMillisecond);

}  // namespace
