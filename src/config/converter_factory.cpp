// The converter factory: one colour converter per configuration, chosen by
// the dye set, the input format, the processor and the print quality.
#include <new>

#include "core/world.h"
#include "color/converter.h"
#include "config/config.h"
#include "config/refusal.h"

namespace tarvisk {

namespace {
// The packed variants convert four pixels at a time without the odd-value
// dither, so they serve only where the dither is off.
bool UsePackedVariant(const World* world, const Configuration* config) {
  return world->processorCode == kCpuPacked && config->printQuality != NX_QUALITY_BEST;
}
}  // namespace

int32_t ConverterFactory(World* world, const Configuration* config, NxRefusal* why) {
  delete world->converter;
  world->converter = nullptr;

  ColorConverter* converter = nullptr;
  if (world->dyeSetKind == kDyeSetSix) {
    // The six-dye converter reads RGB pixels through two prepared tables; KCMY
    // input prepares none, so such a set-up would print nothing: refused.
    if (static_cast<uint32_t>(config->inputFormat) > NX_INPUT_BGR24)
      return Refuse(why, NX_ERR_FAILED, "inputFormat", config->inputFormat,
                    "six dyes print RGB input (formats 0 to 4) only, not input format %d",
                    static_cast<int>(config->inputFormat));
    converter = new (std::nothrow) SixDyeConverter;
  } else {
    // Taken as unsigned: a negative format counts as a large one.
    switch (static_cast<uint32_t>(config->inputFormat)) {
      case NX_INPUT_RGB_CHUNKY_ROW:
        converter = UsePackedVariant(world, config)
                        ? static_cast<ColorConverter*>(new (std::nothrow) PlanarRgbSimdConverter)
                        : new (std::nothrow) PlanarRgbConverter;
        break;
      case NX_INPUT_RGB32:
      case NX_INPUT_RGB24:
      case NX_INPUT_BGR24:
        converter = UsePackedVariant(world, config)
                        ? static_cast<ColorConverter*>(new (std::nothrow) InterleavedRgbSimdConverter)
                        : new (std::nothrow) InterleavedRgbConverter;
        break;
      case NX_INPUT_RGB_INDEX8:
        converter = new (std::nothrow) PaletteIndexConverter;
        break;
      case NX_INPUT_KCMY:
        converter = new (std::nothrow) KcmyCopyConverter;
        break;
      default:
        return Refuse(why, NX_ERR_FAILED, "inputFormat", config->inputFormat, "input format %d is not 0 to 5",
                      static_cast<int>(config->inputFormat));
    }
  }
  if (converter == nullptr)
    return Refuse(why, NX_ERR_FAILED, "memory", 0, "no memory for the colour converter");
  world->converter = converter;
  if (config->printQuality == NX_QUALITY_BEST) converter->ditherEnabled = 1;
  return 0;
}

}  // namespace tarvisk
