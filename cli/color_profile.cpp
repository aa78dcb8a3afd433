/*
 * Rewrites an image's colours as sRGB through Little CMS, using the ICC profile the image carries.
 * The profile is opened, its colour space is checked against the kind of pixels, and an 8-bit
 * transform then runs over either the palette or the rows. The profile bytes are dropped as soon
 * as they have been opened, whatever follows, so a second call changes nothing. From there on each
 * way out leaves its outcome in image.colorNote.
 */
#include "color_profile.h"

#include <lcms2.h>

#include <memory>
#include <string>

namespace cli {

namespace {

struct ProfileCloser {
  void operator()(void* p) const {
    if (p) cmsCloseProfile(p);
  }
};
struct TransformDeleter {
  void operator()(void* t) const {
    if (t) cmsDeleteTransform(t);
  }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// Little CMS reports through a process-wide handler; the note says what
// matters, so its own messages are not printed.
void Quiet(cmsContext, cmsUInt32Number, const char*) {}

std::string Description(cmsHPROFILE profile) {
  // Zeroed, so a lookup that writes nothing reads as an empty name.
  char text[256] = {0};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
  return *text ? "'" + std::string(text) + "'" : "without a name";
}

const char* KindName(PixelKind kind) {
  switch (kind) {
    case PixelKind::Rgb: return "RGB";
    case PixelKind::Gray: return "gray";
    case PixelKind::Cmyk: return "CMYK";
    case PixelKind::Palette: return "palette";
  }
  return "";
}

}  // namespace

void ConvertToSrgb(Image& image) {
  if (image.profile.empty()) return;
  cmsSetLogErrorHandler(Quiet);
  const Profile embedded(cmsOpenProfileFromMem(image.profile.data(), cmsUInt32Number(image.profile.size())));
  // Little CMS works from its own copy of the block, so the bytes can go while embedded is still
  // in use.
  image.profile.clear();
  if (!embedded) {
    image.colorNote = "the embedded ICC profile cannot be read; the colours are taken as sRGB";
    return;
  }
  const std::string name = "ICC profile " + Description(embedded.get());
  const cmsColorSpaceSignature space = cmsGetColorSpace(embedded.get());
  // Palette pixels fall into the last case, because their entries are RGB colours.
  const bool fits = image.kind == PixelKind::Cmyk ? space == cmsSigCmykData
                    : image.kind == PixelKind::Gray ? space == cmsSigGrayData
                                                    : space == cmsSigRgbData;
  if (!fits) {
    image.colorNote = name + " is not one for " + KindName(image.kind) + " pixels; the colours are taken as they are";
    return;
  }
  if (image.kind == PixelKind::Cmyk) {
    image.colorNote = name + ": CMYK printed as device CMYK, the values as they are";
    return;
  }
  const Profile srgb(cmsCreate_sRGBProfile());
  const bool gray = image.kind == PixelKind::Gray;
  // Declared after both profiles, so it is destroyed before them.
  const Transform transform(cmsCreateTransform(embedded.get(), gray ? TYPE_GRAY_8 : TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                                               INTENT_PERCEPTUAL, 0));
  if (!transform) {
    image.colorNote = name + " cannot convert to sRGB; the colours are taken as sRGB";
    return;
  }
  if (image.kind == PixelKind::Palette) {
    // The palette's colours, not its indices.
    for (uint32_t& entry : image.palette) {
      // Entries are 0xRRGGBB: 0xFF8000 splits into 255, 128, 0. Packing the result again leaves
      // the top byte 0.
      const uint8_t in[3] = {uint8_t(entry >> 16), uint8_t(entry >> 8), uint8_t(entry)};
      uint8_t out[3];
      cmsDoTransform(transform.get(), in, out, 1);
      entry = uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | out[2];
    }
  } else {
    const size_t pixels = size_t(image.width) * image.height;
    // A separate buffer, because gray rows grow from one byte per pixel to three and would
    // overwrite samples not yet read.
    std::vector<uint8_t> out(pixels * 3);
    // Row by row: the count of one call is 32 bits.
    for (int y = 0; y < image.height; ++y)
      cmsDoTransform(transform.get(), &image.pixels[size_t(y) * image.width * image.channels], &out[size_t(y) * image.width * 3],
                     cmsUInt32Number(image.width));
    // Pixels, kind and channels change together; otherwise a reader would step through the rows
    // with the wrong stride.
    image.pixels.swap(out);
    image.kind = PixelKind::Rgb;
    image.channels = 3;
  }
  image.colorNote = name + ": converted to sRGB";
}

}  // namespace cli
