// Table setup: the halftone tables of the chosen method, the contone row
// buffers and the error and distance rows, loaded (or only counted for the
// memory report) once per configuration; and the release of all of it.
#include "core/world.h"
#include "color/converter.h"
#include "config/config.h"
#include "config/refusal.h"

namespace tarvisk {
namespace {

// A table and the payload bytes a configuration needs from it.  The payload
// is what the memory count adds; a table shorter than it is unreadable.
struct TableRef {
  uint16_t id;
  uint32_t payload;
};

// Threshold matrices.
constexpr TableRef kMatrixPattern = {100, 517};      // method 0
constexpr TableRef kMatrixLevels = {101, 16389};     // methods 2 and 3 (not shipped)
constexpr TableRef kMatrixScatter = {102, 16389};    // methods 1, 4, 5, 6
constexpr TableRef kMatrixOwnPattern = {103, 4805};  // method 7
constexpr TableRef kMatrixSplit = {104, 68};         // methods 4, 5, 6 in split resolution
constexpr TableRef kMatrixGray = {105, 517};         // method 8
// Noise tables.
constexpr TableRef kNoiseDistance = {120, 1536};  // method 3
constexpr TableRef kNoiseScatter = {121, 1536};   // methods 1, 4, 5, 6
// Split-resolution cyan/magenta pair modes.
constexpr TableRef kPairModes = {123, 256};

constexpr uint32_t kNonSquareBytes = 256;
constexpr uint32_t kPaletteBytes = 256 * 4;

// Non-square tables: one table serves both slots at 1200 x 600.
struct NonSquareIds {
  uint16_t same, first, second;
};
constexpr NonSquareIds kBlackNonSquare = {152, 151, 150};
constexpr NonSquareIds kColorNonSquare = {162, 161, 160};
constexpr uint16_t kNonSquareSameX = 1200, kNonSquareSameY = 600;

// Level cuts of methods 2 and 3.
constexpr uint16_t kBlackCutsFour[3] = {630, 631, 632};
constexpr uint16_t kColorCutsThree[2] = {633, 634};
constexpr uint16_t kColorCutsFour[3] = {635, 636, 637};
constexpr uint16_t kColorCutsFourFine[3] = {640, 641, 642};  // colour at 600 x 600
constexpr uint16_t kFineRes = 600;

// Method 8 tone tables by level count.
constexpr uint16_t kGrayToneThree = 802, kGrayToneFour = 800, kGrayToneFourFine = 801;

constexpr uint32_t ErrorRowBytes(uint32_t width) { return 2 * width + 4; }  // int16 with a guard at each end
// Converters pad a row's count up to a multiple of 8 samples, so for a width
// that is not one the kernels reach up to 7 samples past it: every row block
// carries a zeroed tail of 8 samples (16 bytes for int16 rows) beyond what it
// is counted and sized at.
constexpr uint32_t kRowTailBytes = 16;
constexpr uint32_t DistanceRowBytes(uint32_t width) { return width + 1; }   // one spare byte at the end

// Release order of the per-group rows.
constexpr Group kReleaseOrder[] = {GroupBlack, GroupCyan, GroupLightCyan, GroupMagenta, GroupLightMagenta, GroupYellow};
static_assert(sizeof(kReleaseOrder) / sizeof(kReleaseOrder[0]) == kGroupCount);

// One walk over the configuration's tables and buffers.  Counting adds in
// both modes; loading and allocating happen only when allocating.
class Walk {
 public:
  Walk(World* world, bool allocate, NxRefusal* why) : world_(world), allocate_(allocate), why_(why) {}

  uint32_t count = 0;
  bool allocating() const { return allocate_; }

  // A zero-filled block of size bytes into slot.
  int32_t Block(uint32_t size, BlockHandle* slot) {
    if (!allocate_) return 0;
    BlockHandle handle = nullptr;
    int32_t status = AllocBlock(size, &handle, kRowTailBytes);
    if (Failed(status))
      return Refuse(why_, status, "memory", static_cast<int32_t>(size), "no memory for a row buffer of %u bytes",
                    static_cast<unsigned>(size));
    void* pointer = nullptr;
    status = LockBlock(handle, &pointer);
    if (Failed(status)) {
      FreeBlock(handle);
      return Refuse(why_, status, "memory", static_cast<int32_t>(size), "a row buffer of %u bytes cannot be locked",
                    static_cast<unsigned>(size));
    }
    FillBytes(pointer, 0, size);
    UnlockBlock(handle);
    *slot = handle;
    return 0;
  }

  int32_t Table(uint16_t id, uint32_t minBytes, TableHandle* slot) {
    if (!allocate_) return 0;
    TableHandle handle = nullptr;
    if (Failed(FindTable(kTableType, id, &handle))) return RefuseTable(why_, NX_ERR_SYSTEM, id, "a halftone table");
    const void* pointer = nullptr;
    if (Failed(LockTable(handle, &pointer)) || TableSize(handle) < minBytes) {
      FreeTable(handle);
      return RefuseTable(why_, NX_ERR_SYSTEM, id, "a halftone table");
    }
    UnlockTable(handle);
    *slot = handle;
    return 0;
  }

  int32_t Table(const TableRef& ref, TableHandle* slot) { return Table(ref.id, ref.payload, slot); }

  // A tone table into slot, sharing the handle of a slot already holding id.
  int32_t Tone(int slot, uint16_t id) {
    for (int i = 0; i < 4; ++i) {
      if (i != slot && toneIds_[i] == id && world_->toneTables[i]) {
        world_->toneTables[slot] = world_->toneTables[i];
        toneIds_[slot] = id;
        return 0;
      }
    }
    int32_t status = Table(id, kToneTableBytes, &world_->toneTables[slot]);
    if (!Failed(status)) toneIds_[slot] = id;
    return status;
  }

 private:
  World* world_;
  bool allocate_;
  NxRefusal* why_;
  uint16_t toneIds_[4] = {0, 0, 0, 0};
};

// Tone table of method 8 for a dye of the given levels and resolution; 0 for
// two levels (no table), -1 for a level count the method cannot print.
int32_t GrayToneTable(uint16_t levels, uint16_t xRes, uint16_t yRes) {
  switch (levels) {
    case 2:
      return 0;
    case 3:
      return kGrayToneThree;
    case 4:
      return (xRes == kFineRes && yRes == kFineRes) ? kGrayToneFourFine : kGrayToneFour;
    default:
      return -1;
  }
}

// Error and distance rows of methods 3 to 6.
int32_t DiffusionRows(World* world, Walk& walk, int32_t method) {
  const uint32_t wk = world->blackWidth, wc = world->colorWidth;
  const bool six = world->dyeSetKind == kDyeSetSix;
  int32_t status = walk.Block(DistanceRowBytes(wk), &world->distanceRows[GroupBlack]);
  if (!Failed(status)) status = walk.Block(ErrorRowBytes(wk), &world->errorRows[GroupBlack]);
  if (Failed(status)) return status;
  walk.count += wk + 5 + 2 * wk;
  if (world->dyeSetKind == kDyeSetOne) return 0;

  // Methods 5, and 6 outside the six-dye set, diffuse colour without distance rows.
  const bool colourDistance = !(method == kMethodJoint || (method == kMethodJointSpaced && !six));
  constexpr Group kPrimaries[] = {GroupCyan, GroupMagenta, GroupYellow};
  if (colourDistance)
    for (Group g : kPrimaries)
      if (Failed(status = walk.Block(DistanceRowBytes(wc), &world->distanceRows[g]))) return status;
  for (Group g : kPrimaries)
    if (Failed(status = walk.Block(ErrorRowBytes(wc), &world->errorRows[g]))) return status;
  if (six) {
    constexpr Group kLights[] = {GroupLightCyan, GroupLightMagenta};
    for (Group g : kLights)
      if (Failed(status = walk.Block(ErrorRowBytes(wc), &world->errorRows[g]))) return status;
    if (method != kMethodJoint)
      for (Group g : kLights)
        if (Failed(status = walk.Block(DistanceRowBytes(wc), &world->distanceRows[g]))) return status;
  }
  // The six-dye count includes distance rows whatever the method.
  if (six)
    walk.count += 5 * (wc + 5 + 2 * wc);
  else if (IsJointMethod(method))
    walk.count += 3 * ErrorRowBytes(wc);
  else
    walk.count += 3 * (wc + 5 + 2 * wc);
  return 0;
}

int32_t NonSquareTables(Walk& walk, const NonSquareIds& ids, uint16_t xRes, uint16_t yRes, TableHandle slots[2]) {
  if (xRes == kNonSquareSameX && yRes == kNonSquareSameY) {
    int32_t status = walk.Table(ids.same, kNonSquareBytes, &slots[0]);
    slots[1] = slots[0];
    return status;
  }
  int32_t status = walk.Table(ids.first, kNonSquareBytes, &slots[0]);
  if (!Failed(status)) status = walk.Table(ids.second, kNonSquareBytes, &slots[1]);
  return status;
}

int32_t LevelCuts(Walk& walk, const uint16_t* ids, int n, TableHandle* slots) {
  for (int i = 0; i < n; ++i) {
    int32_t status = walk.Table(ids[i], kLevelCutBytes, &slots[i]);
    if (Failed(status)) return status;
  }
  return 0;
}

// Error rows of the tone-table diffusion method: every group, no distance rows.
int32_t ErrorRows(World* world, Walk& walk) {
  const uint32_t wk = world->blackWidth, wc = world->colorWidth;
  int32_t status = walk.Block(ErrorRowBytes(wk), &world->errorRows[GroupBlack]);
  if (Failed(status)) return status;
  walk.count += ErrorRowBytes(wk);
  if (world->dyeSetKind != kDyeSetOne) {
    constexpr Group kPrimaries[] = {GroupCyan, GroupMagenta, GroupYellow};
    for (Group g : kPrimaries)
      if (Failed(status = walk.Block(ErrorRowBytes(wc), &world->errorRows[g]))) return status;
    walk.count += 3 * ErrorRowBytes(wc);
  }
  if (world->dyeSetKind == kDyeSetSix) {
    constexpr Group kLights[] = {GroupLightCyan, GroupLightMagenta};
    for (Group g : kLights)
      if (Failed(status = walk.Block(ErrorRowBytes(wc), &world->errorRows[g]))) return status;
    walk.count += 2 * ErrorRowBytes(wc);
  }
  return 0;
}

// The tables and rows of each halftone method.
enum class MethodRows : uint8_t { None, ErrorRows, DiffusionRows };
struct MethodTables {
  const TableRef* matrix;       // null: the method has no tables
  const TableRef* splitMatrix;  // the matrix in the split-resolution mode (null: the same)
  const TableRef* noise;        // null: none
  MethodRows rows;
};
constexpr MethodTables kMethodTables[kMethodCount] = {
    {&kMatrixPattern, nullptr, nullptr, MethodRows::None},                         // kMethodPattern
    {&kMatrixScatter, nullptr, &kNoiseScatter, MethodRows::ErrorRows},             // kMethodScatter
    {&kMatrixLevels, nullptr, nullptr, MethodRows::None},                          // kMethodPatternLevels
    {&kMatrixLevels, nullptr, &kNoiseDistance, MethodRows::DiffusionRows},         // kMethodDistance
    {&kMatrixScatter, &kMatrixSplit, &kNoiseScatter, MethodRows::DiffusionRows},   // kMethodSpaced
    {&kMatrixScatter, &kMatrixSplit, &kNoiseScatter, MethodRows::DiffusionRows},   // kMethodJoint
    {&kMatrixScatter, &kMatrixSplit, &kNoiseScatter, MethodRows::DiffusionRows},   // kMethodJointSpaced
    {&kMatrixOwnPattern, nullptr, nullptr, MethodRows::None},                      // kMethodPatternOwn
    {&kMatrixGray, nullptr, nullptr, MethodRows::None},                            // kMethodGrayPattern
    {nullptr, nullptr, nullptr, MethodRows::None},                                 // kMethodNone
};

// Contone rows: black first, then one per colour dye.
int32_t ContoneRows(World* world, Walk& walk) {
  const int colourBuffers = world->dyeSetKind == kDyeSetSix ? 5 : world->dyeSetKind != kDyeSetOne ? 3 : 0;
  int32_t status = walk.Block(world->blackWidth, &world->rowBuffers[0]);
  if (Failed(status)) return status;
  walk.count += world->blackWidth;
  for (int i = 1; i <= colourBuffers; ++i) {
    if (Failed(status = walk.Block(world->colorWidth, &world->rowBuffers[i]))) return status;
    walk.count += world->colorWidth;
  }
  return 0;
}

// The matrix, noise table and diffusion rows of the method.  A method
// outside the table takes none.
int32_t HalftoneTables(World* world, Walk& walk, NxRefusal* why) {
  const int32_t method = world->halftoneMethod;
  if (method < 0 || method >= kMethodCount) return 0;
  const MethodTables& m = kMethodTables[method];
  if (!m.matrix)
    return Refuse(why, NX_ERR_FAILED, "halftone method", method, "halftone method %d has no tables",
                  static_cast<int>(method));
  const TableRef& matrix = (m.splitMatrix && world->splitResolutionMode) ? *m.splitMatrix : *m.matrix;
  walk.count += matrix.payload;
  int32_t status = walk.Table(matrix, &world->matrix);
  if (Failed(status)) return status;
  if (m.noise) {
    walk.count += m.noise->payload;
    if (Failed(status = walk.Table(*m.noise, &world->noiseTable))) return status;
  }
  switch (m.rows) {
    case MethodRows::ErrorRows:
      return ErrorRows(world, walk);
    case MethodRows::DiffusionRows:
      return DiffusionRows(world, walk, method);
    case MethodRows::None:
      break;
  }
  return 0;
}

// Level cuts of the several-levels threshold methods.
int32_t LevelCutTables(World* world, Walk& walk) {
  int32_t status = 0;
  if (world->kLevels == 4 && Failed(status = LevelCuts(walk, kBlackCutsFour, 3, world->blackLevelCuts))) return status;
  if (world->cLevels == 3 && Failed(status = LevelCuts(walk, kColorCutsThree, 2, world->colorLevelCuts)))
    return status;
  if (world->cLevels == 4) {
    const bool fine = world->cXRes == kFineRes && world->cYRes == kFineRes;
    if (Failed(status = LevelCuts(walk, fine ? kColorCutsFourFine : kColorCutsFour, 3, world->colorLevelCuts)))
      return status;
  }
  return 0;
}

// Tone tables of the tone-table diffusion methods, from the selection record.
int32_t RecordToneTables(World* world, Walk& walk) {
  int32_t status = walk.Tone(0, static_cast<uint16_t>(world->blackLevelTableId));
  if (Failed(status)) return status;
  if (world->dyeSetKind != kDyeSetOne)
    for (int slot = 1; slot < 4; ++slot)
      if (Failed(status = walk.Tone(slot, static_cast<uint16_t>(world->colorLevelTableId)))) return status;
  if (world->splitResolutionMode) {
    if (Failed(status = walk.Table(kPairModes, &world->pairModeTable))) return status;
    const int16_t fourth =
        world->fourthLevelTableId == kLevelTableBase ? world->colorLevelTableId : world->fourthLevelTableId;
    if (Failed(status = walk.Tone(3, static_cast<uint16_t>(fourth)))) return status;
  }
  return 0;
}

// The level and tone tables the method's kernels read (loaded, not counted).
// The matrix methods print multi-level dyes through the gray tone tables,
// which exist for 3 and 4 levels only: the memory count refuses the same.
int32_t LevelTables(World* world, Walk& walk, NxRefusal* why) {
  const int32_t method = world->halftoneMethod;
  const bool matrixTones = method == kMethodGrayPattern || ((method == kMethodPattern || method == kMethodPatternOwn) &&
                                                            (world->kLevels > 2 || world->cLevels > 2));
  const int32_t grayBlack = GrayToneTable(world->kLevels, world->kXRes, world->kYRes);
  const int32_t grayColour = GrayToneTable(world->cLevels, world->cXRes, world->cYRes);
  if (matrixTones && (grayBlack < 0 || grayColour < 0)) {
    const bool black = grayBlack < 0;
    return RefuseDye(why, NX_ERR_FAILED, world->dyeRoles.role[black ? RoleBlack : RoleCyan], "levels",
                     black ? world->kLevels : world->cLevels,
                     "halftone method %d prints 2, 3 or 4 levels per dye, not %u", static_cast<int>(method),
                     unsigned{black ? world->kLevels : world->cLevels});
  }
  if (!walk.allocating()) return 0;

  int32_t status = 0;
  if ((method == kMethodPatternLevels || method == kMethodDistance) && Failed(status = LevelCutTables(world, walk)))
    return status;
  // The forced-gray method has gray tone tables; the other two matrix methods
  // get the same ones when a dye prints several levels, since their
  // multi-level kernel reads a tone table and would otherwise print nothing.
  if (matrixTones) {
    if (grayBlack && Failed(status = walk.Tone(0, static_cast<uint16_t>(grayBlack)))) return status;
    if (grayColour)
      for (int slot = 1; slot < 4; ++slot)
        if (Failed(status = walk.Tone(slot, static_cast<uint16_t>(grayColour)))) return status;
  }
  if (IsToneTableMethod(method) && world->dyeSetKind != kDyeSetSix) return RecordToneTables(world, walk);
  return 0;
}

int32_t WalkTables(World* world, const Configuration* config, Walk& walk, NxRefusal* why) {
  world->blackWidth = uint32_t{world->kXRatio} * config->maxInputWidth;
  world->colorWidth = uint32_t{world->cXRatio} * config->maxInputWidth;
  int32_t status = ContoneRows(world, walk);
  if (Failed(status)) return status;
  if (world->kNonSquare &&
      Failed(status = NonSquareTables(walk, kBlackNonSquare, world->kXRes, world->kYRes, world->blackNonSquare)))
    return status;
  if (world->cNonSquare &&
      Failed(status = NonSquareTables(walk, kColorNonSquare, world->cXRes, world->cYRes, world->colorNonSquare)))
    return status;
  if (Failed(status = HalftoneTables(world, walk, why))) return status;
  if (Failed(status = LevelTables(world, walk, why))) return status;
  if (config->inputFormat == NX_INPUT_RGB_INDEX8) walk.count += kPaletteBytes;
  return 0;
}

}  // namespace

int32_t LoadTables(World* world, const Configuration* config, uint32_t* countOut, int32_t allocate, NxRefusal* why) {
  *countOut = 0;
  int32_t status = Validate(world, config, why);
  if (!Failed(status)) {
    Walk walk(world, allocate != 0, why);
    status = WalkTables(world, config, walk, why);
    if (!Failed(status)) {
      *countOut = walk.count;
      return 0;
    }
  }
  if (allocate) ReleaseTables(world);
  return status;
}

int32_t ReleaseTables(World* world) {
  int32_t result = 0;
  auto table = [&](TableHandle& handle) {
    if (handle && Failed(FreeTable(handle))) result = NX_ERR_SYSTEM;
    handle = nullptr;
  };
  auto block = [&](BlockHandle& handle) {
    if (handle) FreeBlock(handle);
    handle = nullptr;
  };
  // Two slots may hold one handle: it is released once, both are nulled.
  auto tablePair = [&](TableHandle(&pair)[2]) {
    if (pair[1] == pair[0]) pair[1] = nullptr;
    table(pair[0]);
    table(pair[1]);
  };

  delete world->converter;
  world->converter = nullptr;
  block(world->primaryLut);
  block(world->secondaryLut);
  block(world->colorCache);
  table(world->tetraOffsets);
  for (BlockHandle& buffer : world->rowBuffers) block(buffer);
  tablePair(world->blackNonSquare);
  tablePair(world->colorNonSquare);
  table(world->matrix);
  for (Group g : kReleaseOrder) block(world->distanceRows[g]);
  for (Group g : kReleaseOrder) block(world->errorRows[g]);
  table(world->noiseTable);
  for (TableHandle& cut : world->blackLevelCuts) table(cut);
  for (TableHandle& cut : world->colorLevelCuts) table(cut);
  const TableHandle tones[4] = {world->toneTables[0], world->toneTables[1], world->toneTables[2], world->toneTables[3]};
  for (int i = 0; i < 4; ++i) {
    bool shared = false;
    for (int j = 0; j < i; ++j) shared = shared || tones[j] == tones[i];
    if (shared)
      world->toneTables[i] = nullptr;
    else
      table(world->toneTables[i]);
  }
  table(world->pairModeTable);
  world->paletteState = 0;
  world->configured = 0;
  return result;
}

}  // namespace tarvisk
