// Working colour tables: the colour table of the selection record copied
// into a block and, when anything per-node applies (intensity curve, colour
// adjustment, gains, dye amount model, gray printing), rebuilt node by node,
// so that a pixel costs one interpolation at band time.  Also the
// interpolation offsets and the colour cache the converters use.
#include <cstring>

#include "core/world.h"
#include "color/adjustment.h"
#include "color/color.h"
#include "color/converter.h"
#include "config/config.h"
#include "config/refusal.h"
#include "config/dye_model.h"

namespace tarvisk {

namespace {

constexpr uint16_t kIntensityCurveBase = 600;  // 600..604 for intensity -2..2
constexpr uint16_t kTetraOffsetTable = 122;
constexpr uint32_t kCurveBytes = 256;
constexpr uint32_t kGainTableBytes = 20;  // five groups of four gain bytes
constexpr int kMiddleGainGroup = 2;       // 128 in all four bytes: gain 1

// Channel value of node index i on an axis: 0, 15, 31, ..., 239, 255.
constexpr uint32_t NodeValue(int i) { return static_cast<uint32_t>(i * 255) >> 4; }

// Luminance of a node for gray printing.
constexpr uint32_t NodeGray(uint32_t r, uint32_t g, uint32_t b) { return (30 * r + 59 * g + 11 * b + 50) / 100; }

constexpr uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) { return r * 65536 + g * 256 + b; }

// A table loaded only for the preparation, released at its end.
class TempTable {
 public:
  TempTable() = default;
  TempTable(const TempTable&) = delete;
  TempTable& operator=(const TempTable&) = delete;
  ~TempTable() { Release(); }

  int32_t Load(uint16_t id, uint32_t minBytes) {
    int32_t status = FindTable(kTableType, id, &handle_);
    if (Failed(status)) return status;
    const void* data = nullptr;
    status = LockTable(handle_, &data);
    if (Failed(status)) return status;
    locked_ = true;
    if (TableSize(handle_) < minBytes) return NX_ERR_SYSTEM;
    data_ = static_cast<const uint8_t*>(data);
    return 0;
  }
  // 0, or NX_ERR_SYSTEM when the release failed.
  int32_t Release() {
    int32_t status = 0;
    if (handle_) {
      if (locked_) UnlockTable(handle_);
      status = FreeTable(handle_);
    }
    handle_ = nullptr;
    locked_ = false;
    data_ = nullptr;
    return status;
  }
  const uint8_t* data() const { return data_; }

 private:
  TableHandle handle_ = nullptr;
  bool locked_ = false;
  const uint8_t* data_ = nullptr;
};

// A new zeroed working block of size bytes into slot, left locked at *pointer.
int32_t NewBlock(uint32_t size, BlockHandle* slot, uint8_t** pointer) {
  int32_t status = AllocBlock(size, slot);
  if (Failed(status)) return status;
  void* at = nullptr;
  status = LockBlock(*slot, &at);
  if (Failed(status)) return status;
  *pointer = static_cast<uint8_t*>(at);
  return 0;
}

// The interpolation offsets: the handle stays in the World, the pointer is
// valid until the end of the preparation.
int32_t LoadOffsets(World* world, const uint16_t** offsets) {
  int32_t status = FindTable(kTableType, kTetraOffsetTable, &world->tetraOffsets);
  if (Failed(status)) return status;
  const void* data = nullptr;
  status = LockTable(world->tetraOffsets, &data);
  if (Failed(status)) return status;
  if (TableSize(world->tetraOffsets) < kTetraOffsetBytes) {
    UnlockTable(world->tetraOffsets);
    return NX_ERR_SYSTEM;
  }
  *offsets = static_cast<const uint16_t*>(data);
  return 0;
}

inline void StoreNode(uint8_t* lut, int index, uint32_t value) { std::memcpy(lut + 4 * index, &value, 4); }
inline uint32_t NodeOf(const uint8_t node[4]) {
  uint32_t v;
  std::memcpy(&v, node, 4);
  return v;
}

// Everything one preparation holds; the destructor unlocks the World's
// blocks (their handles stay) and releases the temporary tables.
struct Preparation {
  World* world;
  TempTable curve, gains, colorTable, secondTable, grayCurve;
  uint8_t* primary = nullptr;
  uint8_t* secondary = nullptr;
  const uint16_t* offsets = nullptr;

  explicit Preparation(World* w) : world(w) {}
  ~Preparation() { Finish(); }

  void Finish() {
    if (primary) UnlockBlock(world->primaryLut);
    if (secondary) UnlockBlock(world->secondaryLut);
    if (offsets) UnlockTable(world->tetraOffsets);
    primary = secondary = nullptr;
    offsets = nullptr;
    curve.Release();
    gains.Release();
    colorTable.Release();
    secondTable.Release();
    grayCurve.Release();
  }
};

int32_t AllocateColorCache(World* world) {
  uint8_t* cache = nullptr;
  int32_t status = NewBlock(kColorCacheBytes, &world->colorCache, &cache);
  if (Failed(status)) return status;
  // An empty key that no colour matches, so that black is not taken for a
  // stored zero entry.
  std::memset(cache, 0, kColorCacheBytes);
  const uint32_t empty = kColorCacheEmptyKey;
  std::memcpy(cache, &empty, 4);
  UnlockBlock(world->colorCache);
  return 0;
}

int32_t Fail(World* world, Preparation& prep, int32_t status) {
  prep.Finish();
  ReleaseTables(world);
  return status;
}

// ---- One colour table (every product but the six-dye one) ------------------

// The intensity curve, the colour adjustment and the gains a configuration
// asks for.  The adjustment takes the place of the intensity curve.
struct Adjustments {
  bool curveOn = false;
  uint16_t curveId = 0;
  bool gainsOn = false;
  int gainGroup = kMiddleGainGroup;
  bool adjustOn = false;
  ColorAdjustment adjustment;
};

Adjustments AdjustmentsOf(const Configuration* config) {
  Adjustments a;
  switch (config->intensity) {
    case -2:
    case -1:
    case 1:
    case 2:
      a.curveOn = true;
      a.curveId = static_cast<uint16_t>(kIntensityCurveBase + config->intensity + 2);
      break;
    default:
      break;
  }
  a.gainsOn = a.curveOn;
  if (config->colorTemperature != 0 || config->tone != 0 || config->saturation != 0) {
    a.adjustment.SetupAdjustment(config->colorTemperature, config->tone, config->saturation);
    a.adjustOn = true;
    a.curveOn = false;
  }
  // Gain steps -2, -1, 1, 2 take groups 0, 1, 3, 4 of the gain table.
  if (config->gainStep >= -2 && config->gainStep <= 2 && config->gainStep != 0) {
    a.gainGroup = kMiddleGainGroup + config->gainStep;
    a.gainsOn = true;
  }
  return a;
}

// Dye amount compensation: a failure inside the model only switches it off.
bool SetUpModel(World* world, const Configuration* config, DyeAmountModel& model) {
  bool modelOn =
      !Failed(model.ModelSetUp(world, config->productType, config->printQuality, config->mediaType)) && model.active;
  for (uint16_t i = 0; modelOn && model.active && i < config->dyeCount && config->dyes; ++i)
    if (Failed(model.ModelSetDye(config->dyes[i].kind, config->dyes[i].dyeCalibration))) modelOn = false;
  return modelOn && model.active && model.state != DyeAmountModel::kFailed;
}

int32_t PrepareOneTable(World* world, const Configuration* config) {
  Preparation prep(world);
  int32_t status = 0;

  Adjustments a = AdjustmentsOf(config);
  bool curveOn = a.curveOn;
  const bool gainsOn = a.gainsOn, adjustOn = a.adjustOn;
  const uint16_t curveId = a.curveId;
  const int gainGroup = a.gainGroup;
  ColorAdjustment& adjustment = a.adjustment;

  if (curveOn && Failed(status = prep.curve.Load(curveId, kCurveBytes))) return Fail(world, prep, status);
  if (gainsOn) {
    if (Failed(status = prep.gains.Load(static_cast<uint16_t>(world->gainTableId), kGainTableBytes)))
      return Fail(world, prep, status);
    std::memcpy(world->toneQuad, prep.gains.data() + 4 * gainGroup, 4);
  }

  // The colour table, copied into the primary working table.
  if (Failed(status = prep.colorTable.Load(static_cast<uint16_t>(world->colorTableId), kLutBytes)))
    return Fail(world, prep, status);
  if (Failed(status = NewBlock(kLutBytes, &world->primaryLut, &prep.primary))) return Fail(world, prep, status);
  std::memcpy(prep.primary, prep.colorTable.data(), kLutBytes);

  DyeAmountModel model;
  bool modelOn = SetUpModel(world, config, model);

  // Interpolation during a rebuild reads the colour table as loaded: the
  // loaded table itself serves as the unchanged copy.
  const bool rebuild = curveOn || modelOn || adjustOn || gainsOn;
  const uint8_t* source = prep.colorTable.data();

  if (Failed(status = LoadOffsets(world, &prep.offsets))) return Fail(world, prep, status);

  const uint8_t* intensity = prep.curve.data();
  uint8_t* lut = prep.primary;
  const bool gray = config->grayscale != 0;
  if (gray && world->dyeSetKind == kDyeSetOne &&
      Failed(status = prep.grayCurve.Load(static_cast<uint16_t>(world->grayCurveId), kCurveBytes)))
    return Fail(world, prep, status);

  auto finishNode = [&](uint8_t node[4]) {
    if (gainsOn) ApplyGains(world->toneQuad, node);
    if (modelOn) {
      uint8_t adjusted[4];
      std::memcpy(adjusted, node, 4);
      if (Failed(model.ModelAdjustNode(adjusted[0], adjusted[1], adjusted[2], adjusted[3])))
        modelOn = false;
      else
        std::memcpy(node, adjusted, 4);
    }
  };

  for (int r = 0; r < kLutNodesPerAxis; ++r)
    for (int g = 0; g < kLutNodesPerAxis; ++g)
      for (int b = 0; b < kLutNodesPerAxis; ++b) {
        const int index = LutNode(r, g, b);
        uint32_t R = NodeValue(r), G = NodeValue(g), B = NodeValue(b);
        uint8_t node[4];
        if (!gray) {
          if (!rebuild) continue;  // the copy of the colour table stays
          if (curveOn) {
            R = intensity[R];
            G = intensity[G];
            B = intensity[B];
          }
          if (adjustOn) {
            uint8_t r8 = static_cast<uint8_t>(R), g8 = static_cast<uint8_t>(G), b8 = static_cast<uint8_t>(B);
            adjustment.ApplyAdjustment(r8, g8, b8);
            R = r8, G = g8, B = b8;
          }
          const uint32_t v = LutInterpolate(Pack(R, G, B), prep.offsets, source);
          std::memcpy(node, &v, 4);
          finishNode(node);
        } else if (world->dyeSetKind == kDyeSetOne) {
          // One black dye: the gray curve of the inverted luminance.
          const uint32_t L = NodeGray(R, G, B);
          uint32_t v = 255 - L;
          if (rebuild && curveOn) v = 255 - intensity[L];
          node[0] = prep.grayCurve.data()[v];
          node[1] = node[2] = node[3] = 0;
          if (rebuild) {
            if (gainsOn) ApplyGains(world->toneQuad, node);
            if (modelOn && Failed(model.ModelAdjustValue(0, node[0]))) modelOn = false;
          }
        } else {
          uint32_t L = NodeGray(R, G, B);
          uint32_t v;
          if (!rebuild) {
            // Read from the table being rewritten, in node order.
            v = LutInterpolate(Pack(L, L, L), prep.offsets, lut);
            std::memcpy(node, &v, 4);
          } else {
            if (curveOn) L = intensity[L];
            uint8_t r8 = static_cast<uint8_t>(L), g8 = r8, b8 = r8;
            if (adjustOn) adjustment.ApplyAdjustment(r8, g8, b8);
            v = LutInterpolate(Pack(r8, g8, b8), prep.offsets, source);
            std::memcpy(node, &v, 4);
            finishNode(node);
          }
        }
        StoreNode(lut, index, NodeOf(node));
      }

  if (world->converter && world->converter->UsesColorCache() == 1 && Failed(status = AllocateColorCache(world)))
    return Fail(world, prep, status);
  prep.Finish();
  return 0;
}

// ---- Two colour tables (the six-dye product) ------------------------------

int32_t PrepareTwoTables(World* world, const Configuration* config, NxRefusal* why) {
  Preparation prep(world);
  int32_t status = 0;
  if (config->intensity < -2 || config->intensity > 2)
    return Fail(world, prep,
                Refuse(why, NX_ERR_FAILED, "intensity", config->intensity,
                       "intensity %d is not -2 to 2 on the six-dye product", static_cast<int>(config->intensity)));
  const int step = config->intensity + 2;
  const bool curveOn = config->intensity != 0;
  const bool gray = config->grayscale != 0;
  if (gray && world->dyeSetKind == kDyeSetOne)
    return Fail(world, prep,
                Refuse(why, NX_ERR_FAILED, "dyeCount", 1, "the six-dye product cannot print gray with one dye"));

  if (Failed(status = prep.gains.Load(static_cast<uint16_t>(world->gainTableId), kGainTableBytes)))
    return Fail(world, prep, status);
  std::memcpy(world->toneQuad, prep.gains.data() + 4 * step, 4);

  const uint16_t firstId = static_cast<uint16_t>(world->colorTableId);
  if (Failed(status = prep.colorTable.Load(firstId, kLutBytes))) return Fail(world, prep, status);
  if (Failed(status = prep.secondTable.Load(static_cast<uint16_t>(firstId + 1), kLutBytes)))
    return Fail(world, prep, status);
  if (Failed(status = NewBlock(kLutBytes, &world->primaryLut, &prep.primary))) return Fail(world, prep, status);
  std::memcpy(prep.primary, prep.colorTable.data(), kLutBytes);
  if (Failed(status = NewBlock(kLutBytes, &world->secondaryLut, &prep.secondary))) return Fail(world, prep, status);
  std::memcpy(prep.secondary, prep.secondTable.data(), kLutBytes);

  if (curveOn && Failed(status = prep.curve.Load(static_cast<uint16_t>(kIntensityCurveBase + step), kCurveBytes)))
    return Fail(world, prep, status);
  if (Failed(status = LoadOffsets(world, &prep.offsets))) return Fail(world, prep, status);

  // With the curve on, the loaded tables are the unchanged duplicates.
  uint8_t* const tables[2] = {prep.primary, prep.secondary};
  const uint8_t* const sources[2] = {prep.colorTable.data(), prep.secondTable.data()};
  const uint8_t* intensity = prep.curve.data();
  if (!gray && !curveOn) {
    prep.Finish();
    return 0;
  }
  for (int r = 0; r < kLutNodesPerAxis; ++r)
    for (int g = 0; g < kLutNodesPerAxis; ++g)
      for (int b = 0; b < kLutNodesPerAxis; ++b) {
        const int index = LutNode(r, g, b);
        uint32_t R = NodeValue(r), G = NodeValue(g), B = NodeValue(b);
        uint32_t p;
        if (!gray) {
          p = Pack(intensity[R], intensity[G], intensity[B]);
        } else {
          const uint32_t L = NodeGray(R, G, B);
          p = curveOn ? Pack(intensity[L], intensity[L], intensity[L]) : Pack(L, L, L);
        }
        for (int t = 0; t < 2; ++t) {
          // Gray without the curve reads the table being rewritten.
          const uint8_t* from = curveOn ? sources[t] : tables[t];
          uint32_t v = LutInterpolate(p, prep.offsets, from);
          if (curveOn) {
            uint8_t node[4];
            std::memcpy(node, &v, 4);
            ApplyGains(world->toneQuad, node);
            v = NodeOf(node);
          }
          StoreNode(tables[t], index, v);
        }
      }
  prep.Finish();
  return 0;
}

}  // namespace

void ApplyGains(const uint8_t quad[4], uint8_t node[4]) {
  // Quad bytes 0, 1, 2, 3 scale node bytes 1, 2, 3, 0 (C, M, Y, K); gain = byte / 128.
  static constexpr int kNodeByte[4] = {1, 2, 3, 0};
  for (int i = 0; i < 4; ++i) {
    uint8_t& byte = node[kNodeByte[i]];
    const uint32_t p = uint32_t{byte} * quad[i];
    byte = p >= 32768 ? 255 : static_cast<uint8_t>(p >> 7);
  }
}

int32_t LutPreparation(World* world, const Configuration* config, NxRefusal* why) {
  int32_t status = 0;
  if (config->productType == kSixDyeProduct) {
    status = PrepareTwoTables(world, config, why);
  } else if (world->dyeSetKind == kDyeSetSix) {
    // The six-dye converter needs the second table that only the six-dye
    // product's tables provide.
    ReleaseTables(world);
    return Refuse(why, NX_ERR_FAILED, "dyeCount", 6, "product %d has no six-dye colour tables",
                  static_cast<int>(config->productType));
  } else {
    status = PrepareOneTable(world, config);
  }
  if (Failed(status))
    Refuse(why, status, "colour tables", world->colorTableId,
           status == NX_ERR_MEMORY ? "no memory for the colour tables made from table %d"
                                   : "the colour tables made from table %d are missing or unreadable",
           static_cast<int>(world->colorTableId));
  return status;
}

}  // namespace tarvisk
