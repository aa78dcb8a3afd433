// Validation of the dye set against the input resolution, and the geometry
// derived from it: levels, resolutions, ratios, factors, non-square flags,
// the dye-set kind, the dye roles, the split-resolution mode and the
// processor code.
#include <cstddef>
#include <cstdio>
#include <iterator>

#include "core/world.h"
#include "config/config.h"
#include "config/refusal.h"

namespace tarvisk {
namespace {

struct ResolutionPair {
  uint16_t x, y;
};

// Resolution pairs a dye may print at: every set but the six-dye one may use
// the full list, the six-dye set only the first three.
constexpr ResolutionPair kAllowedPairs[] = {{300, 300}, {600, 300}, {600, 600}, {1200, 600}, {1200, 1200}};
constexpr size_t kSixDyePairCount = 3;
static_assert(std::size(kAllowedPairs) == 5 && kSixDyePairCount <= std::size(kAllowedPairs));

// Products whose heads need square dots, and products that print two levels only.
constexpr int32_t kSquareDotProducts[] = {8, 9, 11, 17, 18, 19, 21, 22};
constexpr int32_t kTwoLevelProducts[] = {7, 10, 12};
constexpr uint16_t kMaxTwoLevelProductLevels = 2;
// Rows of one dye an output record carries: one, or two when doubled.
constexpr uint16_t kMaxRowsPerRecord = 2;

// The one black-600 / colour-300 combination that prints in split resolution.
struct SplitResolutionRule {
  int32_t product, quality, media;
  uint16_t dyeCount;
  uint16_t blackX, blackY, blackLevels;
  uint16_t colourX, colourY, colourLevels;
};
constexpr SplitResolutionRule kSplitRule = {20, NX_QUALITY_NORMAL, 0, 4, 600, 600, 2, 300, 300, 4};

template <size_t N>
constexpr bool Contains(const int32_t (&list)[N], int32_t value) {
  for (int32_t entry : list)
    if (entry == value) return true;
  return false;
}

bool PairAllowed(const DyeDescriptor& dye, size_t pairCount) {
  for (size_t i = 0; i < pairCount; ++i)
    if (kAllowedPairs[i].x == dye.xRes && kAllowedPairs[i].y == dye.yRes) return true;
  return false;
}

constexpr bool ReplicatesAcross(uint16_t ratio) { return ratio == 1 || ratio == 2 || ratio == 4; }

bool DividesEvenly(const DyeDescriptor& dye, uint16_t inputX, uint16_t inputY) {
  return dye.xRes % inputX == 0 && dye.yRes % inputY == 0;
}

// Why a dye group (black, or the colours) is not good: its pair is not
// allowed, or its resolution is not a whole multiple of the input's.
int32_t RefuseGroup(NxRefusal* why, const char* group, unsigned index, const DyeDescriptor& dye,
                    size_t pairCount, const Configuration* config) {
  if (!PairAllowed(dye, pairCount)) {
    char pairs[96] = "";
    size_t used = 0;
    for (size_t i = 0; i < pairCount && used < sizeof pairs; ++i)
      used += static_cast<size_t>(std::snprintf(pairs + used, sizeof pairs - used, "%s%u x %u", i ? ", " : "",
                                                unsigned{kAllowedPairs[i].x}, unsigned{kAllowedPairs[i].y}));
    return RefuseDye(why, NX_ERR_FAILED, index, "xRes", dye.xRes, "%s resolution %u x %u is not one of %s%s", group,
                     unsigned{dye.xRes}, unsigned{dye.yRes}, pairs,
                     pairCount == kSixDyePairCount ? " (six dyes)" : "");
  }
  return RefuseDye(why, NX_ERR_FAILED, index, dye.xRes % config->inputXRes ? "xRes" : "yRes",
                   dye.xRes % config->inputXRes ? dye.xRes : dye.yRes,
                   "%s resolution %u x %u is not a whole multiple of the input resolution %u x %u", group,
                   unsigned{dye.xRes}, unsigned{dye.yRes}, unsigned{config->inputXRes}, unsigned{config->inputYRes});
}

}  // namespace

namespace {

// Dye roles: a later dye of the same kind replaces an earlier one; a kind
// that is absent stays at position 0.  K Low and Y Low are not looked up.
DyeRoles RolesOf(const DyeDescriptor* dyes, uint16_t dyeCount) {
  DyeRoles roles = {};
  for (uint16_t i = 0; i < dyeCount; ++i) {
    switch (dyes[i].kind) {
      case NX_DYE_K_HIGH:
        roles.role[RoleBlack] = i;
        break;
      case NX_DYE_C_HIGH:
        roles.role[RoleCyan] = i;
        break;
      case NX_DYE_C_LOW:
        roles.role[RoleLightCyan] = i;
        break;
      case NX_DYE_M_HIGH:
        roles.role[RoleMagenta] = i;
        break;
      case NX_DYE_M_LOW:
        roles.role[RoleLightMagenta] = i;
        break;
      case NX_DYE_Y_HIGH:
        roles.role[RoleYellow] = i;
        break;
      default:
        break;
    }
  }
  return roles;
}

// The order of a four-dye list and the colour dyes' shared resolution across.
int32_t CheckDyeList(const DyeDescriptor* dyes, uint16_t dyeCount, const DyeRoles& roles, NxRefusal* why) {
  // The four-dye converters write the colorant rows in the order K, C, M, Y
  // and every plane takes the row of its position: a set listed in another
  // order would print one dye's colorant with another's ink.
  if (dyeCount == 4) {
    constexpr int32_t kFourDyeOrder[] = {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH, NX_DYE_Y_HIGH};
    constexpr const char* kFourDyeNames[] = {"K High", "C High", "M High", "Y High"};
    for (uint16_t i = 0; i < dyeCount; ++i)
      if (dyes[i].kind != kFourDyeOrder[i])
        return RefuseDye(why, NX_ERR_FAILED, i, "kind", dyes[i].kind,
                         "four dyes are listed K High, C High, M High, Y High: dye %u must be %s, not kind %d",
                         unsigned{i}, kFourDyeNames[i], static_cast<int>(dyes[i].kind));
  }
  // The colour dyes of a head share one horizontal resolution.
  const DyeDescriptor& c = dyes[roles.role[RoleCyan]];
  if (dyeCount >= 4) {
    const int colourRoles[] = {RoleMagenta, RoleYellow, RoleLightCyan, RoleLightMagenta};
    for (int r = 0; r < (dyeCount == 6 ? 4 : 2); ++r) {
      const uint16_t index = roles.role[colourRoles[r]];
      if (dyes[index].xRes != c.xRes)
        return RefuseDye(why, NX_ERR_FAILED, index, "xRes", dyes[index].xRes,
                         "the colour dyes print at one horizontal resolution: cyan %u, this dye %u",
                         unsigned{c.xRes}, unsigned{dyes[index].xRes});
    }
  }
  return 0;
}

// What validation derives from the black and colour dyes.
struct Geometry {
  uint16_t kXRatio = 0, kYRatio = 0, cXRatio = 0, cYRatio = 0;
  uint16_t kXFactor = 0, cXFactor = 0;
  int32_t kNonSquare = 0, cNonSquare = 0;
  int32_t splitResolutionMode = 0;
};

// The ratios and factors of the dye set at the input resolution, each
// group's resolution pair checked; black may not be coarser than colour,
// and the converters replicate a pixel 1, 2 or 4 times across.
int32_t DeriveRatios(const DyeDescriptor& k, const DyeDescriptor& c, const Configuration* config, const DyeRoles& roles,
                     Geometry& g, NxRefusal* why) {
  const uint16_t dyeCount = config->dyeCount;
  const uint16_t inputX = config->inputXRes, inputY = config->inputYRes;
  bool kGood = false, cGood = false;
  const bool kEven = DividesEvenly(k, inputX, inputY);
  const bool cEven = DividesEvenly(c, inputX, inputY);

  if (dyeCount == 1 || dyeCount == 4) {
    g.kXRatio = static_cast<uint16_t>(k.xRes / inputX);
    g.kYRatio = static_cast<uint16_t>(k.yRes / inputY);
    kGood = PairAllowed(k, std::size(kAllowedPairs)) && g.kXRatio >= 1 && g.kYRatio >= 1 && kEven;
    g.kXFactor = 1;
    g.kNonSquare = k.xRes != k.yRes;
    if (dyeCount == 1) {
      cGood = true;
    } else {
      g.cXRatio = static_cast<uint16_t>(c.xRes / inputX);
      g.cYRatio = static_cast<uint16_t>(c.yRes / inputY);
      cGood = PairAllowed(c, std::size(kAllowedPairs)) && g.cXRatio >= 1 && g.cYRatio >= 1 && kEven && cEven;
      g.cXFactor = 1;
      g.cNonSquare = c.xRes != c.yRes;
    }
  } else {
    // Six dyes convert at the input resolution across, and the halftoning
    // prints x-factor dots per sample; down, every input row yields as many
    // output rows as the dyes print per input row, as in the other sets.
    kGood = PairAllowed(k, kSixDyePairCount) && kEven;
    cGood = PairAllowed(c, kSixDyePairCount) && kEven && cEven;
    g.kXRatio = g.cXRatio = 1;
    g.kYRatio = static_cast<uint16_t>(k.yRes / inputY);
    g.cYRatio = static_cast<uint16_t>(c.yRes / inputY);
    g.kXFactor = static_cast<uint16_t>(k.xRes / inputX);
    g.cXFactor = static_cast<uint16_t>(c.xRes / inputX);
  }
  // Black is judged first; the colours only once black is good.
  const size_t pairCount = dyeCount == 6 ? kSixDyePairCount : std::size(kAllowedPairs);
  if (!kGood) return RefuseGroup(why, "black", roles.role[RoleBlack], k, pairCount, config);
  if (!cGood) return RefuseGroup(why, "colour", roles.role[RoleCyan], c, pairCount, config);

  // Black may not be coarser than colour.
  if (dyeCount != 1 && (g.kXRatio < g.cXRatio || g.kYRatio < g.cYRatio))
    return RefuseDye(why, NX_ERR_FAILED, roles.role[RoleBlack], g.kXRatio < g.cXRatio ? "xRes" : "yRes",
                     g.kXRatio < g.cXRatio ? k.xRes : k.yRes,
                     "black (%u x %u) must not be coarser than the colours (%u x %u)", unsigned{k.xRes},
                     unsigned{k.yRes}, unsigned{c.xRes}, unsigned{c.yRes});

  // The converters replicate a pixel 1, 2 or 4 times across; at any other
  // ratio (600 dpi dyes from 100 or 200 dpi input) they would write nothing.
  if (dyeCount != 6) {
    const bool kBad = !ReplicatesAcross(g.kXRatio);
    if (kBad || (dyeCount == 4 && !ReplicatesAcross(g.cXRatio)))
      return RefuseDye(why, NX_ERR_FAILED, roles.role[kBad ? RoleBlack : RoleCyan], "xRes", kBad ? k.xRes : c.xRes,
                       "%s at %u dpi across from %u dpi input is %u samples per pixel; the converters write 1, 2 "
                       "or 4",
                       kBad ? "black" : "colour", unsigned{kBad ? k.xRes : c.xRes}, unsigned{inputX},
                       unsigned{kBad ? g.kXRatio : g.cXRatio});
  }
  return 0;
}

// The products that print square dots only, or two levels only.
int32_t CheckProduct(const DyeDescriptor& k, const DyeDescriptor& c, const Configuration* config,
                     const DyeRoles& roles, const Geometry& g, NxRefusal* why) {
  const int32_t product = config->productType;
  if (Contains(kSquareDotProducts, product) && (g.kNonSquare || g.cNonSquare))
    return RefuseDye(why, NX_ERR_FAILED, roles.role[g.kNonSquare ? RoleBlack : RoleCyan], "yRes",
                     g.kNonSquare ? k.yRes : c.yRes,
                     "product %d needs square dots, but %s prints at %u x %u", static_cast<int>(product),
                     g.kNonSquare ? "black" : "colour", unsigned{g.kNonSquare ? k.xRes : c.xRes},
                     unsigned{g.kNonSquare ? k.yRes : c.yRes});
  if (Contains(kTwoLevelProducts, product) &&
      (k.levels > kMaxTwoLevelProductLevels || c.levels > kMaxTwoLevelProductLevels)) {
    const bool black = k.levels > kMaxTwoLevelProductLevels;
    return RefuseDye(why, NX_ERR_FAILED, roles.role[black ? RoleBlack : RoleCyan], "levels",
                     black ? k.levels : c.levels, "product %d prints %u levels per dye only, not %u",
                     static_cast<int>(product), unsigned{kMaxTwoLevelProductLevels},
                     unsigned{black ? k.levels : c.levels});
  }
  return 0;
}

// The split-resolution mode: black converts at the colour resolution and
// is replicated when halftoned.  Its kernels belong to the joint diffusion
// methods: Pattern halftoning and the forced gray matrix keep it off.
void ChooseSplitMode(const DyeDescriptor& k, const DyeDescriptor& c, const Configuration* config, Geometry& g) {
  const SplitResolutionRule& rule = kSplitRule;
  if (config->productType == rule.product && config->printQuality == rule.quality &&
      config->mediaType == rule.media && config->dyeCount == rule.dyeCount &&
      config->halftoning != NX_HALFTONING_PATTERN && !ForcesGrayMatrix(config) && k.xRes == rule.blackX &&
      k.yRes == rule.blackY && k.levels == rule.blackLevels && c.xRes == rule.colourX && c.yRes == rule.colourY &&
      c.levels == rule.colourLevels) {
    g.splitResolutionMode = 1;
    g.kXRatio = 1;
    g.kYRatio = 1;
    g.kXFactor = static_cast<uint16_t>(k.xRes / config->inputXRes);
  }
}

// What the output records and the 16-bit row indexes can carry.
int32_t CheckRows(const DyeDescriptor& k, const DyeDescriptor& c, const Configuration* config, const DyeRoles& roles,
                  const Geometry& g, NxRefusal* why) {
  const uint16_t dyeCount = config->dyeCount;
  // An output record carries two rows of a dye at most: black may be twice as
  // fine down as the colour rows, not more.
  if (dyeCount != 1 && g.kYRatio > kMaxRowsPerRecord * g.cYRatio)
    return RefuseDye(why, NX_ERR_FAILED, roles.role[RoleBlack], "yRes", k.yRes,
                     "black at %u dpi down gives %u rows per colour row (%u dpi), but an output record carries "
                     "%u rows of a dye at most",
                     unsigned{k.yRes}, unsigned(g.kYRatio / g.cYRatio), unsigned{c.yRes},
                     unsigned{kMaxRowsPerRecord});

  // Black at a finer vertical resolution than the colours prints two rows
  // per output record, each in one output buffer: bit plane 0 only.
  if (dyeCount != 1 && g.kYRatio > g.cYRatio && k.levels > 2)
    return RefuseDye(why, NX_ERR_FAILED, roles.role[RoleBlack], "levels", k.levels,
                     "black at %u dpi down prints two rows per colour row (%u dpi), each in one output buffer, "
                     "so it prints 2 levels, not %u",
                     unsigned{k.yRes}, unsigned{c.yRes}, unsigned{k.levels});

  // Row widths become 16-bit sample indexes and 8-sample spans downstream.
  const uint32_t maxWidth = config->maxInputWidth;
  if (uint32_t{g.kXRatio} * maxWidth > kMaxRowSamples || uint32_t{g.cXRatio} * maxWidth > kMaxRowSamples)
    return Refuse(why, NX_ERR_FAILED, "maxInputWidth", static_cast<int32_t>(maxWidth),
                  "%u pixels at %u dots per pixel exceed the widest row of %u dots", unsigned{config->maxInputWidth},
                  unsigned{g.kXRatio > g.cXRatio ? g.kXRatio : g.cXRatio}, unsigned{kMaxRowSamples});
  return 0;
}

void StoreGeometry(World* world, const DyeDescriptor& k, const DyeDescriptor& c, uint16_t dyeCount,
                   const DyeRoles& roles, const Geometry& g) {
  world->kLevels = k.levels;
  world->cLevels = c.levels;
  world->kXRes = k.xRes;
  world->cXRes = c.xRes;
  world->kYRes = k.yRes;
  world->cYRes = c.yRes;
  world->cXRatio = g.cXRatio;
  world->kXRatio = g.kXRatio;
  world->splitResolutionMode = g.splitResolutionMode;
  world->dyeSetKind = dyeCount == 1 ? kDyeSetOne : dyeCount == 4 ? kDyeSetFour : kDyeSetSix;
  world->kNonSquare = g.kNonSquare;
  world->cNonSquare = g.cNonSquare;
  world->cYRatio = g.cYRatio;
  world->kYRatio = g.kYRatio;
  world->kXFactor = g.kXFactor;
  world->cXFactor = g.cXFactor;
  world->dyeRoles = roles;
}

}  // namespace

int32_t Validate(World* world, const Configuration* config, NxRefusal* why) {
  const uint16_t dyeCount = config->dyeCount;
  // The count is checked before any descriptor is read, so a count larger
  // than the record can hold never reads past the host's array.
  if (dyeCount != 1 && dyeCount != 4 && dyeCount != 6)
    return Refuse(why, NX_ERR_FAILED, "dyeCount", dyeCount, "a dye set has 1, 4 or 6 dyes, not %u", unsigned{dyeCount});
  if (config->dyes == nullptr) return Refuse(why, NX_ERR_EXCEPTION, "dyes", 0, "the dye array is missing");
  const DyeDescriptor* dyes = config->dyes;

  // RGB 32 and BGR 24 rows have no callback to fetch them: every band of such
  // a set-up would fail, so it is refused here rather than accepted.
  if (config->inputFormat == NX_INPUT_RGB32 || config->inputFormat == NX_INPUT_BGR24)
    return Refuse(why, NX_ERR_FAILED, "inputFormat", config->inputFormat,
                  "input format %d (%s) has no row callback, so no band could fetch its rows",
                  static_cast<int>(config->inputFormat), config->inputFormat == NX_INPUT_RGB32 ? "RGB 32" : "BGR 24");

  const DyeRoles roles = RolesOf(dyes, dyeCount);
  int32_t status = CheckDyeList(dyes, dyeCount, roles, why);
  if (status != 0) return status;
  const DyeDescriptor& k = dyes[roles.role[RoleBlack]];
  const DyeDescriptor& c = dyes[roles.role[RoleCyan]];

  // Every ratio below divides by the input resolution.
  if (config->inputXRes == 0 || config->inputYRes == 0)
    return Refuse(why, NX_ERR_EXCEPTION, config->inputXRes == 0 ? "inputXRes" : "inputYRes", 0,
                  "the input resolution must not be 0");

  Geometry g;
  if ((status = DeriveRatios(k, c, config, roles, g, why)) != 0) return status;
  if ((status = CheckProduct(k, c, config, roles, g, why)) != 0) return status;
  ChooseSplitMode(k, c, config, g);
  if ((status = CheckRows(k, c, config, roles, g, why)) != 0) return status;
  StoreGeometry(world, k, c, dyeCount, roles, g);
  world->processorCode = DetectProcessor();
  return 0;
}

}  // namespace tarvisk
