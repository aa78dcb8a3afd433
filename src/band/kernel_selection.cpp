// Kernel selection: one HalftoneKernel per plane per output row, chosen by a
// first-match-wins decision table over the halftone method, the plane's levels
// and kind, the split-resolution mode, square pixels, the six-dye product, the
// processor and the black and colour horizontal resolutions.
#include <cstdint>
#include <initializer_list>

#include "core/world.h"
#include "band/band.h"
#include "config/config.h"
#include "kernels/kernels.h"

namespace tarvisk {

namespace {

// A condition that a row may leave open.
enum class Tri : uint8_t { Any, Yes, No };

// Any accepts both values. Otherwise the inner comparison is true for Yes and false for No, so No
// with value false gives false == false, a match.
constexpr bool Matches(Tri want, bool value) { return want == Tri::Any || (want == Tri::Yes) == value; }

// Method and kind sets as bit masks.
constexpr uint16_t Methods(std::initializer_list<int> list) {
  uint16_t mask = 0;
  // Each list entry sets the bit of its own number, so a list of 5 and 6 gives 0x20 | 0x40 = 0x60.
  // The mask has room for 0 to 15, and the cast drops a higher bit without a word, so RuleMatches
  // refuses methods above 15.
  for (int m : list) mask = static_cast<uint16_t>(mask | (1u << m));
  return mask;
}
constexpr uint8_t Kinds(std::initializer_list<int> list) {
  uint8_t mask = 0;
  // Same scheme in eight bits: kinds 2 and 4 give 0x04 | 0x10 = 0x14, and 7 is the highest kind
  // that fits.
  for (int k : list) mask = static_cast<uint8_t>(mask | (1u << k));
  return mask;
}
constexpr uint8_t kAllKinds = 0xFF;
// Clears bit 0 alone, which is K High. K Low stays in the set, so on the six-dye product at two
// levels the joint methods give it EmptyKernel rather than null.
constexpr uint8_t kNotBlack = 0xFE;
// Y High is kind 6, so this is 0xFF without 0x40, or 0xBF. Y Low, kind 7, is still included.
constexpr uint8_t kNotYellow = static_cast<uint8_t>(0xFF & ~(1u << NX_DYE_Y_HIGH));

// Level ranges of the table: Q <= 2, Q > 2, 3..7, >= 8.
struct Levels {
  // Both ends belong to the range.
  uint16_t low, high;
};
// The range starts at 0, so a plane with 0 or 1 levels is matched like one with two.
constexpr Levels kTwoLevels{0, 2};
constexpr Levels kMultiLevel{3, 0xFFFF};
// Together with kEightLevels this covers kMultiLevel with no gap or overlap: 7 falls here, 8
// there. Moving one bound means moving the other, or some level count loses its row or matches
// both.
constexpr Levels kFewLevels{3, 7};
constexpr Levels kEightLevels{8, 0xFFFF};

// A condition on a configured horizontal resolution.
enum class Res : uint8_t { Any, Black1200, NotBlack1200, Color1200, NotColor1200 };
// Compared for equality, not as a minimum: 2400 counts as NotBlack1200 or NotColor1200. Each pair
// of conditions therefore covers every resolution between its two rows.
constexpr uint16_t kThirdsResolution = 1200;

// The rows of kRules fill these fields by position, and all conditions of a row must hold
// together. Four neighbouring fields share the type Tri, so two swapped columns would still
// compile and quietly change the choice.
struct KernelRule {
  uint16_t methods;
  Levels levels;
  uint8_t kinds;
  Tri split;
  Tri square;
  Tri sixDyeProduct;
  // Narrows just one row, the square two-level PatternBinaryWideKernel; other processors and
  // non-square planes fall to the PatternBinaryStrideKernel row below it.
  Tri packedCpu;
  // Matters just for K High and Y High planes that are not square, at two levels under the joint
  // methods.
  Res resolution;
  HalftoneKernel kernel;  // null: the plane is not halftoned
};

constexpr uint16_t kPatternMethods = Methods({kMethodPattern, kMethodPatternOwn, kMethodGrayPattern});
// Rows for both joint methods also match kMethodJointSpaced. Where it needs a kernel of its own,
// as for K High with several levels at full resolution, its row has to stand above the shared
// ones.
constexpr uint16_t kJointMethods = Methods({kMethodJoint, kMethodJointSpaced});
constexpr Tri _ = Tri::Any;
constexpr Tri Y = Tri::Yes;
constexpr Tri N = Tri::No;

// clang-format off
//  methods                                    levels         kinds                                             S  sq P12 cpu5 resolution          kernel
constexpr KernelRule kRules[] = {
  {kPatternMethods,                            kMultiLevel,   kAllKinds,                                        _, _, _,  _,  Res::Any,            PatternToneTableKernel},
  {kPatternMethods,                            kTwoLevels,    kAllKinds,                                        _, Y, _,  Y,  Res::Any,            PatternBinaryWideKernel},
  {kPatternMethods,                            kTwoLevels,    kAllKinds,                                        _, _, _,  _,  Res::Any,            PatternBinaryStrideKernel},
  {Methods({kMethodScatter}),                  kFewLevels,    kAllKinds,                                        _, _, _,  _,  Res::Any,            ScatterFourLevelKernel},
  {Methods({kMethodScatter}),                  kEightLevels,  kAllKinds,                                        _, _, _,  _,  Res::Any,            ScatterEightLevelKernel},
  {Methods({kMethodScatter}),                  kTwoLevels,    kAllKinds,                                        _, Y, _,  _,  Res::Any,            ScatterBinaryKernel},
  {Methods({kMethodScatter}),                  kTwoLevels,    kAllKinds,                                        _, N, _,  _,  Res::Any,            ScatterPatternBinaryKernel},
  {Methods({kMethodPatternLevels}),            kMultiLevel,   kAllKinds,                                        _, _, _,  _,  Res::Any,            PatternLevelsKernel},
  {Methods({kMethodPatternLevels}),            kTwoLevels,    kAllKinds,                                        _, _, _,  _,  Res::Any,            PatternBinaryKernel},
  {Methods({kMethodDistance}),                 kMultiLevel,   Kinds({NX_DYE_Y_HIGH}),                           _, _, _,  _,  Res::Any,            PatternToneTableKernel},
  {Methods({kMethodDistance}),                 kMultiLevel,   kNotYellow,                                       _, _, _,  _,  Res::Any,            DistanceScatterMultiLevelKernel},
  {Methods({kMethodDistance}),                 kTwoLevels,    kAllKinds,                                        _, _, Y,  _,  Res::Any,            DistanceScatterBinaryKernel},
  {Methods({kMethodDistance}),                 kTwoLevels,    kNotYellow,                                       _, _, _,  _,  Res::Any,            DistanceScatterBinaryKernel},
  {Methods({kMethodDistance}),                 kTwoLevels,    Kinds({NX_DYE_Y_HIGH}),                           _, _, N,  _,  Res::Any,            PatternBinaryKernel},
  {Methods({kMethodSpaced}),                   kMultiLevel,   kAllKinds,                                        _, _, _,  _,  Res::Any,            SpacedScatterMultiLevelKernel},
  {Methods({kMethodSpaced}),                   kTwoLevels,    kAllKinds,                                        _, _, _,  _,  Res::Any,            SpacedScatterBinaryKernel},
  // Methods 5 and 6, several levels, split-resolution mode.
  {kJointMethods,                              kMultiLevel,   Kinds({NX_DYE_K_HIGH}),                           Y, _, _,  _,  Res::Any,            ScatterFourLevelKernel},
  {kJointMethods,                              kMultiLevel,   Kinds({NX_DYE_C_HIGH}),                           Y, _, _,  _,  Res::Any,            CyanMagentaPairKernel},
  {kJointMethods,                              kMultiLevel,   Kinds({NX_DYE_M_HIGH}),                           Y, _, _,  _,  Res::Any,            EmptyKernel},
  {kJointMethods,                              kMultiLevel,   Kinds({NX_DYE_Y_HIGH}),                           Y, _, _,  _,  Res::Any,            PatternFourLevelKernel},
  {kJointMethods,                              kMultiLevel,   Kinds({NX_DYE_K_LOW, NX_DYE_C_LOW, NX_DYE_M_LOW}), Y, _, _,  _,  Res::Any,            nullptr},
  // Methods 5 and 6, several levels, full resolution.
  {Methods({kMethodJointSpaced}),              kMultiLevel,   Kinds({NX_DYE_K_HIGH}),                           N, _, _,  _,  Res::Any,            SpacedScatterMultiLevelKernel},
  {kJointMethods,                              kFewLevels,    Kinds({NX_DYE_K_HIGH, NX_DYE_Y_HIGH}),            N, _, _,  _,  Res::Any,            ScatterFourLevelKernel},
  {kJointMethods,                              kEightLevels,  Kinds({NX_DYE_K_HIGH, NX_DYE_Y_HIGH}),            N, _, _,  _,  Res::Any,            ScatterEightLevelKernel},
  {kJointMethods,                              kFewLevels,    Kinds({NX_DYE_C_HIGH}),                           N, _, _,  _,  Res::Any,            ScatterCyanMagentaFourLevelKernel},
  {kJointMethods,                              kEightLevels,  Kinds({NX_DYE_C_HIGH}),                           N, _, _,  _,  Res::Any,            ScatterCyanMagentaEightLevelKernel},
  {kJointMethods,                              kMultiLevel,   Kinds({NX_DYE_M_HIGH}),                           N, _, _,  _,  Res::Any,            EmptyKernel},
  {kJointMethods,                              kMultiLevel,   Kinds({NX_DYE_K_LOW, NX_DYE_C_LOW, NX_DYE_M_LOW}), N, _, _,  _,  Res::Any,            nullptr},
  // Methods 5 and 6, two levels: the six-dye product first.
  {Methods({kMethodJoint}),                    kTwoLevels,    Kinds({NX_DYE_K_HIGH}),                           _, _, Y,  _,  Res::Any,            ScatterSixDyeKernel},
  {Methods({kMethodJointSpaced}),              kTwoLevels,    Kinds({NX_DYE_K_HIGH}),                           _, _, Y,  _,  Res::Any,            ScatterSixDyeSpacedKernel},
  {kJointMethods,                              kTwoLevels,    kNotBlack,                                        _, _, Y,  _,  Res::Any,            EmptyKernel},
  // Square planes.
  {kJointMethods,                              kTwoLevels,    Kinds({NX_DYE_K_HIGH}),                           Y, Y, _,  _,  Res::Any,            ScatterPatternDoubleWidthKernel},
  {Methods({kMethodJointSpaced}),              kTwoLevels,    Kinds({NX_DYE_K_HIGH}),                           N, Y, _,  _,  Res::Any,            SpacedScatterBinaryKernel},
  {Methods({kMethodJoint}),                    kTwoLevels,    Kinds({NX_DYE_K_HIGH}),                           N, Y, _,  _,  Res::Any,            ScatterBinaryKernel},
  {kJointMethods,                              kTwoLevels,    Kinds({NX_DYE_Y_HIGH}),                           _, Y, _,  _,  Res::Any,            ScatterBinaryKernel},
  {kJointMethods,                              kTwoLevels,    Kinds({NX_DYE_C_HIGH}),                           _, Y, _,  _,  Res::Any,            ScatterCyanMagentaBinaryKernel},
  {kJointMethods,                              kTwoLevels,    Kinds({NX_DYE_M_HIGH}),                           _, Y, _,  _,  Res::Any,            EmptyKernel},
  // Planes twice as wide as high.
  {Methods({kMethodJointSpaced}),              kTwoLevels,    Kinds({NX_DYE_K_HIGH}),                           _, N, _,  _,  Res::Any,            SpacedScatterBinaryKernel},
  {Methods({kMethodJoint}),                    kTwoLevels,    Kinds({NX_DYE_K_HIGH}),                           _, N, _,  _,  Res::Black1200,      ScatterThirdsBinaryKernel},
  {Methods({kMethodJoint}),                    kTwoLevels,    Kinds({NX_DYE_K_HIGH}),                           _, N, _,  _,  Res::NotBlack1200,   ScatterPatternBinaryKernel},
  {kJointMethods,                              kTwoLevels,    Kinds({NX_DYE_Y_HIGH}),                           _, N, _,  _,  Res::Color1200,      ScatterThirdsBinaryKernel},
  {kJointMethods,                              kTwoLevels,    Kinds({NX_DYE_Y_HIGH}),                           _, N, _,  _,  Res::NotColor1200,   ScatterPatternBinaryKernel},
  {kJointMethods,                              kTwoLevels,    Kinds({NX_DYE_C_HIGH}),                           _, N, _,  _,  Res::Any,            ScatterCyanMagentaBinaryKernel},
  {kJointMethods,                              kTwoLevels,    Kinds({NX_DYE_M_HIGH}),                           _, N, _,  _,  Res::Any,            EmptyKernel},
  {kJointMethods,                              kTwoLevels,    Kinds({NX_DYE_K_LOW, NX_DYE_C_LOW, NX_DYE_M_LOW}), _, _, N,  _,  Res::Any,            nullptr},
  // Methods 9 and above match no row.
};
// clang-format on

constexpr bool ResolutionMatches(Res want, const KernelQuery& q) {
  // There is no default case, so compilers that check switches over enums can report a new Res
  // value left out here. Such a value would reach the final return and its row would never match.
  switch (want) {
    case Res::Any:
      return true;
    case Res::Black1200:
      // Looks at the black resolution whatever the plane's kind; pairing the condition with a
      // black plane is up to the row's kinds.
      return q.blackXRes == kThirdsResolution;
    case Res::NotBlack1200:
      return q.blackXRes != kThirdsResolution;
    case Res::Color1200:
      return q.colorXRes == kThirdsResolution;
    case Res::NotColor1200:
      return q.colorXRes != kThirdsResolution;
  }
  return false;
}

constexpr bool RuleMatches(const KernelRule& rule, const KernelQuery& q) {
  // The range test comes before the shift because shifting by a negative count, or by the full
  // width of the type, is undefined. Method 5 tests bit 0x20.
  if (q.method < 0 || q.method > 15 || !(rule.methods & (1u << q.method))) return false;
  if (q.levels < rule.levels.low || q.levels > rule.levels.high) return false;
  // SetUpPlane selects a kernel before PlaneSetup sets aside kinds it does not know, so any number
  // can arrive here. Above 7 no row matches and the shift is not reached.
  if (q.kind > 7 || !(rule.kinds & (1u << q.kind))) return false;
  return Matches(rule.split, q.split) && Matches(rule.square, q.square) &&
         Matches(rule.sixDyeProduct, q.sixDyeProduct) && Matches(rule.packedCpu, q.packedCpu) &&
         ResolutionMatches(rule.resolution, q);
}

constexpr bool NoRuleForMethod(int method) {
  // Looks at the method masks alone: one row naming the method is enough for false, however narrow
  // its other conditions.
  for (const KernelRule& rule : kRules)
    if (rule.methods & (1u << method)) return false;
  return true;
}
// Stops the build if a row ever names kMethodNone, so ChooseKernel is bound to return null for it.
static_assert(NoRuleForMethod(kMethodNone), "method 9 and above halftone nothing");

}  // namespace

// Example: kMethodJoint, two levels, K High, not square, no six-dye product, black at 1200. The
// six-dye and square rows fail, the next row wants kMethodJointSpaced, and the Black1200 row then
// gives ScatterThirdsBinaryKernel.
HalftoneKernel ChooseKernel(const KernelQuery& query) {
  // The order of the rows is part of the rule. The six-dye rows leave the pixel shape open and
  // must precede the square and non-square rows, which leave the product open and would otherwise
  // take those planes.
  for (const KernelRule& rule : kRules)
    if (RuleMatches(rule, query)) return rule.kernel;
  // No match gives the same null as a row that names nullptr, and RunPlanes passes over the plane.
  // EmptyKernel differs: it is not null, so RunPlanes still calls it.
  return nullptr;
}

// The plane's levels, kind and squarePixels must be set for the current row first. SetUpPlane may
// force squarePixels to 1 afterwards for an AsSquare kernel; done earlier, that would steer the
// choice to the square rows.
void SelectKernel(World* world, HalftonePlane* plane) {
  KernelQuery query{};
  query.method = world->halftoneMethod;
  query.levels = plane->levels;
  query.kind = plane->kind;
  query.split = world->splitResolutionMode != 0;
  query.square = plane->squarePixels != 0;
  // Both parts are needed: the product configured with fewer dyes goes through the ordinary rows.
  // The count is the configured one, whereas the flag in PlaneSetup uses the raster's.
  query.sixDyeProduct = world->config.productType == kSixDyeProduct && world->config.dyeCount == kMaxDyes;
  query.packedCpu = world->processorCode == kCpuPacked;
  // Both resolutions are filled in for every plane, since the matching row decides which one
  // counts.
  query.blackXRes = world->kXRes;
  query.colorXRes = world->cXRes;
  // Stored even when null, so a kernel from an earlier output row cannot linger on the plane.
  // Callers have to test it before the call.
  plane->kernel = ChooseKernel(query);
}

}  // namespace tarvisk
