// Interleaved RGB input (formats 1 "RGB 32", 3 "RGB 24", 4 "BGR 24") through
// the working colour table: the portable converter with cache and dither,
// and the packed one that interpolates four pixels at once.
#include "core/world.h"
#include "color/color.h"
#include "color/converter.h"
#include "color/family.h"

namespace tarvisk {

namespace {

// Reads one host plane of whole pixels and turns it into packed colorants in groups of up to four.
// Each call builds a source object, which takes plane, offset and cursor from the band tables and
// is handed to family::ConvertRow. Ready has to hold before the other methods run, as they follow
// plane_ and cur_ unchecked. Group g starts 4 * g pixels after the span start.
struct Layout {
  int32_t pixelBytes;
  int32_t r, g, b;  // byte of each channel within the pixel
};

// Pixel layouts of the interleaved formats.
struct FormatLayout {
  int32_t inputFormat;
  Layout layout;
};
constexpr FormatLayout kLayouts[] = {
    {NX_INPUT_RGB32, {4, 1, 2, 3}},
    {NX_INPUT_RGB24, {3, 0, 1, 2}},
    {NX_INPUT_BGR24, {3, 2, 1, 0}},
};

bool LayoutOf(int32_t inputFormat, Layout* layout) {
  for (const FormatLayout& entry : kLayouts)
    if (entry.inputFormat == inputFormat) {
      *layout = entry.layout;
      return true;
    }
  return false;
}

class InterleavedSource {
 public:
  InterleavedSource(World* world, ColorConverter* converter, bool packed)
      : t_(world->bandTables), converter_(converter), packed_(packed), dither_(!packed && converter->ditherEnabled) {
    const auto* record = static_cast<const RGB24Input*>(t_.inputRecord);
    // Returning here leaves plane_ null, so Ready is false for a missing record or a format
    // outside kLayouts.
    if (!record || !LayoutOf(world->config.inputFormat, &layout_)) return;
    plane_ = &record->planes[0];
    off_ = t_.spanByteOffset;
    cur_ = plane_->data ? plane_->data + off_ : nullptr;
  }

  bool Ready() const { return plane_ && cur_ && t_.primaryLut && t_.tetraOffsets; }

  uint32_t Fit(uint32_t samples) const {
    return static_cast<uint32_t>(family::FitSamples(samples, off_, plane_->stride, layout_.pixelBytes - 1,
                                                    rows::PlaneExtent(*plane_, layout_.pixelBytes)));
  }

  // SameAsPrev compares one unbroken run of bytes, which matches the group's pixels only when they
  // lie without gaps.
  bool SkipEnabled() const { return t_.prevRowData[0] && plane_->stride == layout_.pixelBytes; }

  bool SameAsPrev(uint32_t g, uint32_t pixels) const {
    const int64_t groupBytes = 4 * layout_.pixelBytes;
    const int64_t bytes = pixels * layout_.pixelBytes;
    // For RGB 24 and g = 2 this is off_ + 24, the byte where Convert starts reading the same
    // group.
    const int64_t from = off_ + g * groupBytes;
    return family::PrevReadable(t_, 0, from, bytes) &&
           family::SameBytes(cur_ + g * groupBytes, t_.prevRowData[0] + from, bytes);
  }

  void Convert(uint32_t g, uint32_t v[4], uint32_t pixels) {
    const int64_t stride = plane_->stride;
    uint32_t p[4];
    for (uint32_t i = 0; i < pixels; ++i) {
      const uint8_t* px = cur_ + (4 * static_cast<int64_t>(g) + i) * stride;
      const uint32_t r = px[layout_.r], gr = px[layout_.g], b = px[layout_.b];
      // OddValueDither flips toggles kept in the converter, so pixels have to pass here once each
      // and in row order.
      p[i] = dither_ ? OddValueDither(converter_, r, gr, b) : r * 65536 + gr * 256 + b;
    }
    // Filling a short group after the loop gives the lookup four defined colours without moving
    // the dither toggles again.
    family::RepeatLast(p, pixels);
    family::LookupGroup(t_, packed_, p, v);
  }

  void StorePrev(BandTables& t) const {
    // The plane's base is stored, not cur_, because SameAsPrev adds off_ itself. Only the pointer
    // is kept, so these bytes must stay readable until they are compared.
    t.prevRowData[0] = plane_->data;
    t.prevRowBytes[0] = static_cast<uint32_t>(rows::PlaneExtent(*plane_, layout_.pixelBytes));
  }

 private:
  BandTables& t_;
  ColorConverter* converter_;
  bool packed_;
  bool dither_;  // the portable converters at print quality Best
  Layout layout_{};
  const InputPlane* plane_ = nullptr;
  int64_t off_ = 0;
  const uint8_t* cur_ = nullptr;
};

}  // namespace

void InterleavedRgbConverter::GeneratePixels(World* world) {
  InterleavedSource source(world, this, false);
  family::ConvertRow(world, source, {.magentaSecondFirst = false, .trimAndPad = true});
}

void InterleavedRgbSimdConverter::GeneratePixels(World* world) {
  InterleavedSource source(world, this, true);
  family::ConvertRow(world, source, {.magentaSecondFirst = true, .trimAndPad = true});
}

}  // namespace tarvisk
