// Product, media and quality mapping onto the selection table (table 900),
// and the record that decides the halftone method and the table identifiers.
#include <cstddef>
#include <iterator>

#include "core/world.h"
#include "config/config.h"
#include "config/refusal.h"

namespace tarvisk {
namespace {

constexpr int8_t kRefused = -1;

// Selection table geometry: rows (device families) x depths (quality) x
// columns (media families), 9-byte records, row-major.
constexpr int kSelectionRows = 11;
constexpr int kSelectionDepths = 3;
constexpr int kSelectionColumns = 8;
constexpr int kRecordBytes = 9;
constexpr uint32_t kSelectionTableBytes = kSelectionRows * kSelectionDepths * kSelectionColumns * kRecordBytes;
static_assert(kSelectionTableBytes == 2376);

// Row of each product code 0..22 (codes 14 to 16 have no table).
constexpr int8_t kProductRow[] = {
    kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused,  //  0..6
    0,        3,        5,        1,        4,        2,        5,         //  7..13
    kRefused, kRefused, kRefused,                                          // 14..16
    6,        7,        6,        8,        9,        10,                  // 17..22
};
static_assert(std::size(kProductRow) == 23);

// Column of each media code 0..18 (code 1, Old Special, has none).
constexpr int8_t kMediaColumn[] = {
    0, kRefused, 1, 6, 2, 6, 2, 5, 4, 7,  //  0..9
    1, 3,        3, 4, 5, 1, 1, 3, 1,     // 10..18
};
static_assert(std::size(kMediaColumn) == 19);

// Depth of each print quality: Best, Normal, Draft, and 3 as Draft.
constexpr int8_t kQualityDepth[] = {0, 1, 2, 2};
static_assert(std::size(kQualityDepth) == 4);

// Every record of the table is reachable through some code.
template <size_t N>
constexpr bool Reaches(const int8_t (&map)[N], int count) {
  for (int target = 0; target < count; ++target) {
    bool found = false;
    for (int8_t entry : map) found = found || entry == target;
    if (!found) return false;
  }
  for (int8_t entry : map)
    if (entry != kRefused && (entry < 0 || entry >= count)) return false;
  return true;
}
static_assert(Reaches(kProductRow, kSelectionRows));
static_assert(Reaches(kMediaColumn, kSelectionColumns));
static_assert(Reaches(kQualityDepth, kSelectionDepths));

// Bytes of a selection record.
enum RecordByte : int {
  kByteColorTable = 0,  // 0 = combination not supported
  kByteGrayCurve = 1,
  kByteGainTable = 2,
  kByteBlackPlane = 3,  // 0 = the K High plane stays blank
  kByteMethod = 4,
  kByteBlackLevel = 5,
  kByteColorLevel = 6,
  kByteFourthLevel = 8,  // split-resolution fourth level table; 0 = the colour one
};
static_assert(kByteFourthLevel < kRecordBytes);

// Identifiers are a base plus a record byte.
constexpr int16_t kColorTableBase = 200, kGrayCurveBase = 650, kGainTableBase = 140;

// Method overrides.
constexpr int32_t kPatternProduct = 18;  // the one product with its own pattern matrix

// Level count each tone table is made for: the number of its bands plus one
// (a sample in band b prints level b or b + 1).
struct ToneLevels {
  int16_t table;
  uint16_t levels;
};
constexpr ToneLevels kToneTableLevels[] = {
    {701, 2}, {702, 3}, {703, 4}, {704, 4}, {705, 8}, {706, 2}, {707, 4}, {708, 4},
    {709, 8}, {710, 4}, {711, 7}, {712, 6}, {800, 4}, {801, 4}, {802, 3},
};

// The table with bands of equal width that a tone-table kernel is given for a
// dye whose level count its record's table is not made for.  The two-level
// kernels print bit 0 of a level, the four-level kernels two bits and the
// eight-level kernels three, so these are the only level counts they print.
constexpr ToneLevels kEvenToneTables[] = {{701, 2}, {702, 3}, {703, 4}, {705, 8}};

// The joint spaced method's black kernels read no tone table.
constexpr int32_t kSpacedBlackMethod = kMethodJointSpaced;

template <size_t N>
int Lookup(const int8_t (&map)[N], int32_t code) {
  if (code < 0 || static_cast<size_t>(code) >= N) return kRefused;
  return map[code];
}

// The tone table for a dye of `levels` levels whose record names `table`:
// the record's own when it is made for that count, else the even one; -1
// when no table prints that count.
int16_t ToneTableFor(int16_t table, uint16_t levels) {
  // The kernels print a dye of fewer than two levels as a two-level one.
  if (levels < 2) levels = 2;
  if (ToneTableLevels(table) == levels) return table;
  for (const ToneLevels& t : kEvenToneTables)
    if (t.levels == levels) return t.table;
  return -1;
}

// Give every tone-table plane a table made for its dye's level count.  The
// split-resolution black is left alone: its kernel quantises in thirds of a
// cell whatever the dye's levels, and its record's table is made for that.
int32_t ChooseToneTables(World* world, NxRefusal* why) {
  const int32_t method = world->halftoneMethod;
  if (!IsToneTableMethod(method) || world->dyeSetKind == kDyeSetSix) return 0;
  struct Plane {
    int16_t* table;
    uint16_t levels;
    int role;
    bool readsTable;
  };
  const bool colour = world->dyeSetKind != kDyeSetOne;
  const Plane planes[] = {
      {&world->blackLevelTableId, world->kLevels, RoleBlack,
       !world->splitResolutionMode && method != kSpacedBlackMethod},
      {&world->colorLevelTableId, world->cLevels, RoleCyan, colour},
  };
  for (const Plane& p : planes) {
    if (!p.readsTable) continue;
    const int16_t chosen = ToneTableFor(*p.table, p.levels);
    if (chosen < 0)
      return RefuseDye(why, NX_ERR_FAILED, world->dyeRoles.role[p.role], "levels", p.levels,
                       "halftone method %d prints 2, 3, 4 or 8 levels per dye through its tone tables, not %u",
                       static_cast<int>(method), unsigned{p.levels});
    *p.table = chosen;
  }
  return 0;
}

}  // namespace

uint16_t ToneTableLevels(int16_t table) {
  for (const ToneLevels& t : kToneTableLevels)
    if (t.table == table) return t.levels;
  return 0;
}

bool ToneKernelsPrint(uint16_t levels) {
  for (const ToneLevels& t : kEvenToneTables)
    if (t.levels == levels) return true;
  return false;
}

int32_t ApplySelection(World* world, const Configuration* config, Configuration* callerRecord, NxRefusal* why) {
  const int row = Lookup(kProductRow, config->productType);
  const int column = Lookup(kMediaColumn, config->mediaType);
  const int depth = Lookup(kQualityDepth, config->printQuality);
  if (row == kRefused)
    return Refuse(why, NX_ERR_FAILED, "productType", config->productType, "product %d is not supported",
                  static_cast<int>(config->productType));
  if (column == kRefused)
    return Refuse(why, NX_ERR_FAILED, "mediaType", config->mediaType, "media %d is not supported",
                  static_cast<int>(config->mediaType));
  if (depth == kRefused)
    return Refuse(why, NX_ERR_FAILED, "printQuality", config->printQuality,
                  "print quality %d is not 0 (Best), 1 (Normal), 2 or 3 (Draft)", static_cast<int>(config->printQuality));

  TableHandle table = nullptr;
  if (Failed(FindTable(kTableType, kSelectionTableId, &table)))
    return RefuseTable(why, NX_ERR_SYSTEM, kSelectionTableId, "the selection table");
  const void* locked = nullptr;
  if (Failed(LockTable(table, &locked)) || TableSize(table) < kSelectionTableBytes) {
    FreeTable(table);
    return RefuseTable(why, NX_ERR_SYSTEM, kSelectionTableId, "the selection table");
  }
  uint8_t record[kRecordBytes];
  const size_t offset = (static_cast<size_t>(row) * kSelectionDepths + depth) * kSelectionColumns * kRecordBytes +
                        static_cast<size_t>(column) * kRecordBytes;
  CopyBytes(record, static_cast<const uint8_t*>(locked) + offset, kRecordBytes);
  UnlockTable(table);
  FreeTable(table);

  world->colorTableId = static_cast<int16_t>(kColorTableBase + record[kByteColorTable]);
  world->grayCurveId = static_cast<int16_t>(kGrayCurveBase + record[kByteGrayCurve]);
  world->gainTableId = static_cast<int16_t>(kGainTableBase + record[kByteGainTable]);
  world->blackPlaneFlag = record[kByteBlackPlane];
  world->halftoneMethod = record[kByteMethod];
  world->blackLevelTableId = static_cast<int16_t>(kLevelTableBase + record[kByteBlackLevel]);
  world->colorLevelTableId = static_cast<int16_t>(kLevelTableBase + record[kByteColorLevel]);
  world->fourthLevelTableId = static_cast<int16_t>(kLevelTableBase + record[kByteFourthLevel]);

  if (config->halftoning == NX_HALFTONING_PATTERN)
    world->halftoneMethod = config->productType == kPatternProduct ? kMethodPatternOwn : kMethodPattern;
  if (ForcesGrayMatrix(config)) {
    world->halftoneMethod = kMethodGrayPattern;
    if (callerRecord) callerRecord->grayscale = 1;
  }

  if (record[kByteColorTable] == 0)
    return Refuse(why, NX_ERR_FAILED, "mediaType", config->mediaType,
                  "product %d does not print on media %d at print quality %d", static_cast<int>(config->productType),
                  static_cast<int>(config->mediaType), static_cast<int>(config->printQuality));
  if (record[kByteBlackPlane] == 0 && config->dyeCount == 1)
    return Refuse(why, NX_ERR_FAILED, "dyeCount", 1,
                  "product %d prints no black on media %d, so a black-only dye set cannot print",
                  static_cast<int>(config->productType), static_cast<int>(config->mediaType));
  // The joint six-dye diffusion (methods 5 and 6) writes two output dots per
  // contone sample into every dye's row: each dye must print at twice the
  // input resolution across, or the dots would land outside the rows the host
  // sized for the dye.
  // Only the six-dye product has such tables; another product with six dyes
  // is refused by the colour-table preparation, for that reason.
  const bool jointSixDyes = world->dyeSetKind == kDyeSetSix && config->productType == kSixDyeProduct &&
                            IsJointMethod(world->halftoneMethod);
  if (jointSixDyes && (world->kXFactor != 2 || world->cXFactor != 2))
    return RefuseDye(why, NX_ERR_FAILED, world->dyeRoles.role[world->kXFactor != 2 ? RoleBlack : RoleCyan], "xRes",
                     world->kXFactor != 2 ? world->kXRes : world->cXRes,
                  "the joint six-dye diffusion prints two dots per input pixel across: every dye at twice the "
                  "input resolution");
  // It halftones all six dyes in one pass per output row: a black printing
  // two rows per colour row would have its second row left blank and the
  // colours inked twice.
  if (jointSixDyes && world->kYRes != world->cYRes)
    return RefuseDye(why, NX_ERR_FAILED, world->dyeRoles.role[RoleBlack], "yRes", world->kYRes,
                     "the joint six-dye diffusion halftones every dye in one pass per row: black at the colours' "
                     "vertical resolution (%u), not %u",
                     unsigned{world->cYRes}, unsigned{world->kYRes});
  return ChooseToneTables(world, why);
}

}  // namespace tarvisk
