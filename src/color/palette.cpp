// RGB Index 8 input (format 2): the colorants of each index come ready from
// the page's palette; no table, cache or dither.
#include <cstring>

#include "core/world.h"
#include "color/converter.h"
#include "color/family.h"

namespace tarvisk {

namespace {

// Maps each index byte straight to a packed colorant word, four pixels to a group. The constructor
// sets plane_ only when the plane has data, and Ready tests that before the methods that follow it
// may be used. Nothing is carried from pixel to pixel, so a group's result depends on its indices
// and the palette alone.
class PaletteSource {
 public:
  explicit PaletteSource(World* world) : t_(world->bandTables) {
    const auto* record = static_cast<const RGBIndex8Input*>(t_.inputRecord);
    if (!record || !record->planes[0].data) return;
    plane_ = &record->planes[0];
    off_ = t_.spanByteOffset;
    cur_ = plane_->data + off_;
  }

  bool Ready() const { return plane_ && t_.palette; }

  uint32_t Fit(uint32_t samples) const {
    return static_cast<uint32_t>(family::FitSamples(samples, off_, plane_->stride, 0, rows::PlaneExtent(*plane_, 1)));
  }

  // The group is compared as consecutive index bytes, so samples must lie one byte apart.
  bool SkipEnabled() const { return t_.prevRowData[0] && plane_->stride == 1; }

  bool SameAsPrev(uint32_t g, uint32_t pixels) const {
    const int64_t from = off_ + 4 * static_cast<int64_t>(g);
    return family::PrevReadable(t_, 0, from, pixels) &&
           family::SameBytes(cur_ + 4 * static_cast<int64_t>(g), t_.prevRowData[0] + from, pixels);
  }

  void Convert(uint32_t g, uint32_t v[4], uint32_t pixels) const {
    const int64_t stride = plane_->stride;
    // An index byte can be 0 to 255, so the palette needs 256 entries. With stride 1, g = 2 and i
    // = 1 read cur_[9].
    for (uint32_t i = 0; i < pixels; ++i) v[i] = t_.palette[cur_[(4 * static_cast<int64_t>(g) + i) * stride]];
    family::RepeatLast(v, pixels);
  }

  void StorePrev(BandTables& t) const {
    t.prevRowData[0] = plane_->data;
    t.prevRowBytes[0] = static_cast<uint32_t>(rows::PlaneExtent(*plane_, 1));
  }

 private:
  BandTables& t_;
  const InputPlane* plane_ = nullptr;
  int64_t off_ = 0;
  const uint8_t* cur_ = nullptr;
};

}  // namespace

void PaletteIndexConverter::GeneratePixels(World* world) {
  PaletteSource source(world);
  family::ConvertRow(world, source, {.magentaSecondFirst = true, .trimAndPad = true});
}

}  // namespace tarvisk
