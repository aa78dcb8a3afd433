/*
 * Checks a job's resolution and page width, then fills the library's Configuration and the dye
 * list it points at. A refused choice leaves out untouched; an accepted one replaces everything in
 * it, so the record can be reused.
 */
#include "setup.h"

namespace app {

namespace {
constexpr int kOutputDpi = 600;
constexpr int32_t kSixDyeProduct = 12;
constexpr int kMaxWidth = 65528;
}  // namespace

bool BuildConfiguration(const JobChoice& choice, int width, JobConfiguration& out, std::string* why) {
  // This limit and the width's keep both values within 16 bits, so the casts below lose nothing.
  if (choice.resolution <= 0 || choice.resolution > kOutputDpi) {
    if (why) *why = "resolution " + std::to_string(choice.resolution) + " dpi is not offered";
    return false;
  }
  if (width <= 0 || width > kMaxWidth) {
    if (why) *why = "page width " + std::to_string(width) + " pixels is outside 1.." + std::to_string(kMaxWidth);
    return false;
  }
  const uint16_t dpi = kOutputDpi;
  auto dye = [&](int32_t kind) {
    DyeDescriptor d{};
    d.kind = kind;
    d.levels = 2;
    d.xRes = dpi;
    d.yRes = dpi;
    d.dyeCalibration = -1;
    return d;
  };
  out.dyes.clear();
  out.dyes.push_back(dye(NX_DYE_K_HIGH));
  out.dyes.push_back(dye(NX_DYE_C_HIGH));
  out.dyes.push_back(dye(NX_DYE_M_HIGH));
  // Product 12 gets six dyes, the others four; yellow stays last in both.
  if (choice.product == kSixDyeProduct) {
    out.dyes.push_back(dye(NX_DYE_C_LOW));
    out.dyes.push_back(dye(NX_DYE_M_LOW));
  }
  out.dyes.push_back(dye(NX_DYE_Y_HIGH));

  Configuration& c = out.config;
  c = Configuration{};
  // Taken after the last push_back, which may move the elements; adding dyes later could leave
  // this pointer stale.
  c.dyes = out.dyes.data();
  c.dyeCount = static_cast<uint16_t>(out.dyes.size());
  c.inputFormat = NX_INPUT_RGB24;
  c.inputXRes = c.inputYRes = static_cast<uint16_t>(choice.resolution);
  c.maxInputWidth = static_cast<uint16_t>(width);
  c.halftoning = choice.halftoning;
  c.mediaType = choice.media;
  c.productType = choice.product;
  c.printQuality = choice.quality;
  c.intensity = choice.intensity;
  c.grayscale = choice.monochrome ? 1 : 0;
  return true;
}

}  // namespace app
