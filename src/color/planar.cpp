// RGB Chunky Row input (format 0): one plane per colour channel, read with
// plane 0's stride, through the working colour table.
#include "core/world.h"
#include "color/color.h"
#include "color/converter.h"
#include "color/family.h"

namespace tarvisk {

namespace {

// Gathers one byte from each of three planes per pixel, packs them as R, G, B and looks the
// colours up in groups of four. Construction either yields three cursors or leaves record_ null,
// which Ready reports as false; the other methods rely on that test. One byte offset and one step
// serve all three planes. Dither state lives in the converter, so it outlasts the source built for
// each call.
class PlanarSource {
 public:
  PlanarSource(World* world, ColorConverter* converter, bool packed)
      : t_(world->bandTables), converter_(converter), packed_(packed), dither_(!packed && converter->ditherEnabled) {
    record_ = static_cast<const RGBChunkyRowInput*>(t_.inputRecord);
    if (!record_) return;
    off_ = t_.spanByteOffset;
    for (int i = 0; i < 3; ++i) {
      if (!record_->planes[i].data) {
        // Dropping the record makes Ready false even when earlier planes already gave a cursor.
        record_ = nullptr;
        return;
      }
      cur_[i] = record_->planes[i].data + off_;
    }
  }

  bool Ready() const { return record_ && t_.primaryLut && t_.tetraOffsets; }

  uint32_t Fit(uint32_t samples) const {
    // All three cursors advance by plane 0's stride.
    const int64_t stride = record_->planes[0].stride;
    // Each plane's result is the limit passed to the next, so one short plane shortens the span
    // for all.
    for (int i = 0; i < 3; ++i)
      samples = static_cast<uint32_t>(
          family::FitSamples(samples, off_, stride, 0, rows::PlaneExtent(record_->planes[i], 1)));
    return samples;
  }

  bool SkipEnabled() const {
    return t_.prevRowData[0] && t_.prevRowData[1] && t_.prevRowData[2] && record_->planes[0].stride == 1;
  }

  bool SameAsPrev(uint32_t g, uint32_t pixels) const {
    // Byte and sample offsets agree because SkipEnabled demands stride 1; g = 3 starts at off_ +
    // 12.
    const int64_t from = off_ + 4 * static_cast<int64_t>(g);
    for (int i = 0; i < 3; ++i) {
      if (!family::PrevReadable(t_, i, from, pixels)) return false;
      if (!family::SameBytes(cur_[i] + 4 * static_cast<int64_t>(g), t_.prevRowData[i] + from, pixels)) return false;
    }
    return true;
  }

  void Convert(uint32_t g, uint32_t v[4], uint32_t pixels) {
    const int64_t stride = record_->planes[0].stride;
    uint32_t p[4];
    for (uint32_t i = 0; i < pixels; ++i) {
      // With stride 2, g = 1 and i = 3 the offset is (4 + 3) * 2 = 14 in every plane.
      const int64_t k = (4 * static_cast<int64_t>(g) + i) * stride;
      const uint32_t r = cur_[0][k], gr = cur_[1][k], b = cur_[2][k];
      p[i] = dither_ ? OddValueDither(converter_, r, gr, b) : r * 65536 + gr * 256 + b;
    }
    family::RepeatLast(p, pixels);
    family::LookupGroup(t_, packed_, p, v);
  }

  void StorePrev(BandTables& t) const {
    for (int i = 0; i < 3; ++i) {
      // Stored without off_, which SameAsPrev adds when it compares.
      t.prevRowData[i] = record_->planes[i].data;
      t.prevRowBytes[i] = static_cast<uint32_t>(rows::PlaneExtent(record_->planes[i], 1));
    }
  }

 private:
  BandTables& t_;
  ColorConverter* converter_;
  bool packed_;
  bool dither_;  // the portable converters at print quality Best
  const RGBChunkyRowInput* record_ = nullptr;
  int64_t off_ = 0;
  const uint8_t* cur_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace

void PlanarRgbConverter::GeneratePixels(World* world) {
  PlanarSource source(world, this, false);
  family::ConvertRow(world, source, {.magentaSecondFirst = true, .trimAndPad = true});
}

// The packed planar class leaves start = x * f and count = N * f as they are.
void PlanarRgbSimdConverter::GeneratePixels(World* world) {
  // Passing true also turns dithering off, whatever ditherEnabled says.
  PlanarSource source(world, this, true);
  family::ConvertRow(world, source, {.magentaSecondFirst = true, .trimAndPad = false});
}

}  // namespace tarvisk
