// The converter factory: class by dye set, input format, processor code and
// print quality; dither at Best; refusal of unknown formats.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "color/converter.h"
#include "config_support.h"

namespace {

using namespace tarvisk;

// One value for each concrete converter class the factory can be expected to build; None stands
// for a refusal.
enum class Kind { Planar, PlanarSimd, Interleaved, InterleavedSimd, Palette, Kcmy, SixDye, None };

// Maps a converter to its Kind by exact dynamic type, so a class derived from a listed one would
// not match its base. A null pointer and an unlisted class both come back as None.
Kind KindOf(const ColorConverter* c) {
  if (!c) return Kind::None;
  const std::type_info& t = typeid(*c);
  if (t == typeid(PlanarRgbConverter)) return Kind::Planar;
  if (t == typeid(PlanarRgbSimdConverter)) return Kind::PlanarSimd;
  if (t == typeid(InterleavedRgbConverter)) return Kind::Interleaved;
  if (t == typeid(InterleavedRgbSimdConverter)) return Kind::InterleavedSimd;
  if (t == typeid(PaletteIndexConverter)) return Kind::Palette;
  if (t == typeid(KcmyCopyConverter)) return Kind::Kcmy;
  if (t == typeid(SixDyeConverter)) return Kind::SixDye;
  return Kind::None;
}

// The first four fields are the factory's inputs, the rest what it should produce. In rows
// expecting None, dither and cache are placeholders, since they are compared only when a converter
// exists.
struct FactoryCase {
  int32_t dyeSetKind, format, processor, quality;
  Kind kind;
  int32_t dither, cache;
};

constexpr int32_t P = kCpuPacked, N = kCpuPentium, O = kCpuOther;
constexpr int32_t Best = NX_QUALITY_BEST, Normal = NX_QUALITY_NORMAL, Draft = NX_QUALITY_DRAFT;

// Neighbouring rows mostly vary one input. With four dyes, format 0 and Normal, P expects
// PlanarSimd without the colour cache, while N expects Planar with it. Six dyes stay SixDye with
// the cache on either processor.
const FactoryCase kCases[] = {
    // Packed variants only with packed instructions and below Best.
    {kDyeSetFour, 0, P, Best, Kind::Planar, 1, 1},
    {kDyeSetFour, 0, P, Normal, Kind::PlanarSimd, 0, 0},
    {kDyeSetFour, 0, P, Draft, Kind::PlanarSimd, 0, 0},
    {kDyeSetFour, 0, P, 3, Kind::PlanarSimd, 0, 0},
    {kDyeSetFour, 0, N, Normal, Kind::Planar, 0, 1},
    {kDyeSetFour, 0, O, Draft, Kind::Planar, 0, 1},
    {kDyeSetOne, 1, P, Best, Kind::Interleaved, 1, 1},
    {kDyeSetOne, 1, P, Normal, Kind::InterleavedSimd, 0, 0},
    {kDyeSetFour, 3, P, Draft, Kind::InterleavedSimd, 0, 0},
    {kDyeSetFour, 3, N, Draft, Kind::Interleaved, 0, 1},
    {kDyeSetFour, 3, O, Best, Kind::Interleaved, 1, 1},
    {kDyeSetFour, 4, P, Normal, Kind::InterleavedSimd, 0, 0},
    {kDyeSetFour, 4, N, Best, Kind::Interleaved, 1, 1},
    {kDyeSetFour, 2, P, Normal, Kind::Palette, 0, 0},
    {kDyeSetOne, 2, N, Best, Kind::Palette, 1, 0},
    {kDyeSetFour, 5, P, Normal, Kind::Kcmy, 0, 0},
    {kDyeSetOne, 5, P, Best, Kind::Kcmy, 1, 0},
    // Six dyes convert RGB input through two tables; KCMY (and unknown)
    // input would print nothing and is refused.
    {kDyeSetSix, 0, P, Normal, Kind::SixDye, 0, 1},
    {kDyeSetSix, 3, P, Best, Kind::SixDye, 1, 1},
    {kDyeSetSix, 4, N, Draft, Kind::SixDye, 0, 1},
    {kDyeSetSix, 5, N, Draft, Kind::None, 0, 0},
    {kDyeSetSix, 7, P, Normal, Kind::None, 0, 0},
    // Unknown formats (negative ones count as large).
    {kDyeSetFour, 6, P, Normal, Kind::None, 0, 0},
    {kDyeSetFour, 7, N, Best, Kind::None, 0, 0},
    {kDyeSetOne, -1, P, Normal, Kind::None, 0, 0},
    {kDyeSetFour, INT32_MIN, P, Normal, Kind::None, 0, 0},
};

TEST(ConverterFactory, ClassByDyeSetFormatProcessorAndQuality) {
  for (const FactoryCase& c : kCases) {
    // Names the failing row, as every row shares the same assertion lines.
    SCOPED_TRACE(testing::Message() << "kind " << c.dyeSetKind << " format " << c.format << " cpu " << c.processor
                                    << " quality " << c.quality);
    World world{};
    world.dyeSetKind = c.dyeSetKind;
    // Set by hand, so all processor branches run whatever machine hosts the test.
    world.processorCode = c.processor;
    // A previous converter with dither state is always replaced.
    world.converter = new KcmyCopyConverter;
    // Marks the old converter. In format 5 rows the replacement has the same class, so only a
    // cleared toggle tells it from the old one.
    world.converter->ditherToggles[1] = 1;
    Configuration config{};
    config.inputFormat = c.format;
    config.printQuality = c.quality;
    const int32_t status = ConverterFactory(&world, &config);
    EXPECT_EQ(status, c.kind == Kind::None ? NX_ERR_FAILED : 0);
    // For refused rows this also requires that the old KcmyCopyConverter is no longer in place.
    EXPECT_EQ(KindOf(world.converter), c.kind);
    if (world.converter) {
      EXPECT_EQ(world.converter->ditherEnabled, c.dither);
      EXPECT_EQ(world.converter->UsesColorCache(), c.cache);
      for (int32_t toggle : world.converter->ditherToggles) EXPECT_EQ(toggle, 0);
    }
    // The test owns whatever the factory left; after a refusal the pointer is null and delete does
    // nothing.
    delete world.converter;
  }
}

}  // namespace
