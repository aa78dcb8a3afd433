// Fuzzes whole jobs: a configuration, then pages of bands whose host records
// (widths, first, count, strides, row counts, palette entries, QueryRelease
// answers, callback failures) come from the input.  Output buffers are
// checked after every row: the library may set bits only inside the range it
// reported through OutputBuffer, and the rest must still be zero.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "tarvisk.h"

namespace {

struct Host {
  FuzzedDataProvider* in = nullptr;
  int32_t format = 3;
  uint16_t maxWidth = 0;
  int kRatio = 1;
  std::deque<std::vector<uint8_t>> rows;  // the current and the previous row stay valid
  OutputRaster raster{};
  std::vector<DyeDescriptor> dyes;
  std::vector<OutputBuffer> buffers;
  std::vector<std::vector<uint8_t>> data;
  int failAt = -1;  // callback number that fails
  int calls = 0;

  bool Fail() { return ++calls == failAt; }

  // A plane of width samples at stride bytes with pixel bytes each, sized
  // exactly to its last sample.
  const uint8_t* Plane(InputPlane& plane, int pixel, uint16_t limit) {
    const int width = in->ConsumeIntegralInRange<int>(0, limit + 16);
    const int stride = in->ConsumeBool() ? pixel : in->ConsumeIntegralInRange<int>(1, 6);
    const size_t bytes = width ? size_t(width - 1) * stride + pixel : 0;
    std::vector<uint8_t> row(bytes);
    const int white = in->ConsumeIntegralInRange<int>(0, 2);
    for (auto& b : row) b = white == 0 ? 255 : white == 1 ? in->ConsumeIntegral<uint8_t>() : uint8_t(b ^ 0x5A);
    if (format == NX_INPUT_KCMY && white == 0) std::fill(row.begin(), row.end(), 0);
    rows.push_back(std::move(row));
    while (rows.size() > 8) rows.pop_front();
    plane.data = rows.back().empty() ? nullptr : rows.back().data();
    plane.width = uint16_t(width);
    plane.first = in->ConsumeIntegralInRange<uint16_t>(0, uint16_t(width + 4));
    plane.count = in->ConsumeIntegralInRange<uint16_t>(0, uint16_t(width + 8));
    plane.stride = stride;
    return plane.data;
  }
};

Host* H(void* context) { return static_cast<Host*>(context); }

int32_t Status(Host* h) { return h->Fail() ? -7 : 0; }

int32_t GetRgb24(RGB24Input* r, void* c) {
  H(c)->Plane(r->planes[0], 3, H(c)->maxWidth);
  return Status(H(c));
}
int32_t GetChunky(RGBChunkyRowInput* r, void* c) {
  for (auto& p : r->planes) H(c)->Plane(p, 1, H(c)->maxWidth);
  return Status(H(c));
}
int32_t GetIndex8(RGBIndex8Input* r, void* c) {
  H(c)->Plane(r->planes[0], 1, H(c)->maxWidth);
  return Status(H(c));
}
int32_t GetKcmy(KCMYInput* r, void* c) {
  H(c)->Plane(r->planes[0], 1, uint16_t(H(c)->maxWidth * H(c)->kRatio));
  for (int i = 1; i < 4; ++i) H(c)->Plane(r->planes[i], 1, H(c)->maxWidth);
  return Status(H(c));
}
int32_t GetOutput(OutputRaster** r, void* c) {
  Host* h = H(c);
  *r = &h->raster;
  return Status(h);
}
int32_t PutOutput(OutputRaster* r, void* c) {
  Host* h = H(c);
  if (r != &h->raster) __builtin_trap();
  for (size_t i = 0; i < h->buffers.size(); ++i) {
    const OutputBuffer& b = h->buffers[i];
    std::vector<uint8_t>& d = h->data[i];
    const size_t end = size_t(b.offset) + b.count;
    for (size_t k = 0; k < d.size(); ++k)
      if (d[k] && (k < b.offset || k >= end)) __builtin_trap();  // a bit outside the reported range
    std::fill(d.begin(), d.end(), 0);
  }
  return Status(h);
}
int32_t Release(void* c) { return H(c)->in->ConsumeBool(); }
int32_t Palette(uint16_t, void* c) { return H(c)->in->ConsumeIntegral<int32_t>(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Host host;
  host.in = &in;
  static const int32_t products[] = {7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 20, 21, 22};
  static const uint16_t resolutions[][2] = {{300, 300}, {600, 300}, {600, 600}, {1200, 600}, {1200, 1200}};
  static const int32_t formats[] = {0, 2, 3, 5};
  Configuration c{};
  c.productType = in.PickValueInArray(products);
  c.mediaType = in.ConsumeIntegralInRange<int32_t>(0, 18);
  c.printQuality = in.ConsumeIntegralInRange<int32_t>(0, 3);
  c.halftoning = in.ConsumeIntegralInRange<int32_t>(0, 2);
  c.intensity = in.ConsumeIntegralInRange<int32_t>(-2, 2);
  c.gainStep = in.ConsumeIntegralInRange<int32_t>(-2, 2);
  c.forceGrayPlain = in.ConsumeBool();
  c.grayscale = in.ConsumeBool();
  c.inputFormat = in.PickValueInArray(formats);
  c.inputXRes = c.inputYRes = 300;
  c.maxInputWidth = in.ConsumeIntegralInRange<uint16_t>(0, 200);
  const int setChoice = in.ConsumeIntegralInRange<int>(0, 2);
  const int count = setChoice == 0 ? 1 : setChoice == 1 ? 4 : 6;
  const auto& kr = resolutions[in.ConsumeIntegralInRange<int>(0, 4)];
  const auto& cr = resolutions[in.ConsumeIntegralInRange<int>(0, 4)];
  const uint16_t kLevels = in.ConsumeIntegralInRange<uint16_t>(2, 8), cLevels = in.ConsumeIntegralInRange<uint16_t>(2, 8);
  static const int32_t four[] = {0, 2, 4, 6}, six[] = {0, 2, 3, 4, 5, 6};
  for (int i = 0; i < count; ++i) {
    DyeDescriptor d{};
    d.kind = count == 1 ? 0 : count == 4 ? four[i] : six[i];
    const bool black = d.kind == 0;
    d.levels = black ? kLevels : cLevels;
    d.xRes = black ? kr[0] : cr[0];
    d.yRes = black ? kr[1] : cr[1];
    d.dyeCalibration = in.ConsumeBool() ? -1 : in.ConsumeIntegralInRange<int32_t>(6000, 12000);
    host.dyes.push_back(d);
  }
  if (in.ConsumeBool()) std::swap(host.dyes.front(), host.dyes.back());  // dye order is the host's
  c.dyes = host.dyes.data();
  c.dyeCount = uint16_t(host.dyes.size());
  host.format = c.inputFormat;
  host.maxWidth = c.maxInputWidth;
  host.failAt = in.ConsumeBool() ? -1 : in.ConsumeIntegralInRange<int>(1, 400);

  WorldHandle handle = nullptr;
  World* world = nullptr;
  if (NxInitWorld(&handle, &world) != 0) {
    NxDeinitWorld(&handle);
    return 0;
  }
  HTCB cb{};
  cb.QueryRelease = Release;
  cb.GetKCMYInput = GetKcmy;
  cb.GetRGBChunkyRowInput = GetChunky;
  cb.GetRGB24Input = GetRgb24;
  cb.GetRGBIndex8Input = GetIndex8;
  cb.GetOutputRaster = GetOutput;
  cb.PutOutputRaster = PutOutput;
  cb.GetPaletteEntry = Palette;
  NxSetHTCB(world, &cb);
  if (NxSetConfiguration(world, &c) == 0) {
    // The output record: buffers as the library consumes them, each large
    // enough for the widest row it may report.
    host.kRatio = std::max(1, host.dyes[0].xRes / 300);
    uint16_t rowRes = host.dyes[0].yRes;
    for (const auto& d : host.dyes)
      if (count == 1 ? d.kind == 0 : d.kind == 2) rowRes = d.yRes;
    host.raster.rowResolution = in.ConsumeBool() ? rowRes : in.ConsumeIntegral<uint16_t>();
    std::vector<DyeDescriptor> rasterDyes = host.dyes;
    for (const auto& d : rasterDyes) {
      const int n = 1 + ((d.levels > 2 || d.yRes > host.raster.rowResolution) ? 1 : 0) + (d.levels == 8 ? 1 : 0);
      for (int j = 0; j < n; ++j) {
        host.data.emplace_back(size_t(c.maxInputWidth) * 4 + 64, 0);
        host.buffers.push_back(OutputBuffer{});
      }
    }
    for (size_t i = 0; i < host.buffers.size(); ++i) host.buffers[i].data = host.data[i].data();
    host.raster.dyes = rasterDyes.data();
    host.raster.buffers = host.buffers.data();
    host.raster.dyeCount = uint16_t(rasterDyes.size());
    NxStartJob(world);
    const int pages = in.ConsumeIntegralInRange<int>(1, 2);
    for (int p = 0; p < pages; ++p) {
      NxStartPage(world);
      const int bands = in.ConsumeIntegralInRange<int>(0, 4);
      for (int b = 0; b < bands && in.remaining_bytes() > 0; ++b) {
        if (in.ConsumeIntegralInRange<int>(0, 5) == 0) NxSkipWhiteSpace(world, in.ConsumeIntegralInRange<uint32_t>(0, 40));
        NxHalfToneBand(world, in.ConsumeIntegralInRange<uint32_t>(0, 12), &host);
      }
      NxEndPage(world);
    }
    NxEndJob(world);
  } else {
    // Only NxEndJob frees the diagnostics block: open and end a job.
    NxStartJob(world);
    NxEndJob(world);
  }
  NxDeinitWorld(&handle);
  return 0;
}
