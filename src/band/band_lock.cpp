// The band lock and the diffusion rows: every table and buffer is locked into
// BandTables for the length of a band; the error and distance rows of the
// error-diffusion methods follow the non-white span of the input, are cleared
// where the span leaves them and wholly at blank rows, page starts and
// skipped rows.
#include <cstring>

#include "core/world.h"
#include "band/band.h"
#include "band/rows.h"

namespace tarvisk {

namespace {

// ---- Locking -------------------------------------------------------------

template <class T>
int32_t LockBlockAs(BlockHandle handle, T** pointer) {
  if (!handle) return 0;
  void* address = nullptr;
  const int32_t status = LockBlock(handle, &address);
  if (Failed(status)) return status;
  *pointer = static_cast<T*>(address);
  return 0;
}

template <class T>
int32_t LockTableAs(TableHandle handle, const T** pointer) {
  if (!handle) return 0;
  const void* address = nullptr;
  const int32_t status = LockTable(handle, &address);
  if (Failed(status)) return status;
  *pointer = static_cast<const T*>(address);
  return 0;
}

// Unlock only what a pointer shows to be locked, then forget the pointer.
template <class T>
int32_t UnlockBlockOf(BlockHandle handle, T** pointer) {
  if (!*pointer) return 0;
  const int32_t status = UnlockBlock(handle);
  *pointer = nullptr;
  return status;
}

template <class T>
int32_t UnlockTableOf(TableHandle handle, const T** pointer) {
  if (!*pointer) return 0;
  const int32_t status = UnlockTable(handle);
  *pointer = nullptr;
  return status;
}

// The order in which the rows are locked and unlocked.
constexpr Group kRowLockOrder[kGroupCount] = {GroupBlack,   GroupCyan,         GroupLightCyan,
                                              GroupMagenta, GroupLightMagenta, GroupYellow};

#define TV_TRY(expr)                       \
  do {                                     \
    const int32_t tvStatus = (expr);       \
    if (Failed(tvStatus)) return tvStatus; \
  } while (0)

// ---- Clearing --------------------------------------------------------------

// Error entries from..to (inclusive), kept within the guards of the row.
void ClearErrors(int16_t* base, int64_t length, int64_t from, int64_t to) {
  if (!base) return;
  if (from < -1) from = -1;
  if (to > length) to = length;
  for (int64_t i = from; i <= to; ++i) base[i] = 0;
}

// Distance bytes from..to (inclusive), kept within the row and its spare byte.
void ClearDistances(uint8_t* base, int64_t length, int64_t from, int64_t to, uint8_t value) {
  if (!base) return;
  if (from < 0) from = 0;
  if (to > length) to = length;
  if (to >= from) std::memset(base + from, value, static_cast<size_t>(to - from + 1));
}

struct GroupGeometry {
  int64_t ratio;   // samples of the group per colour sample
  int64_t length;  // R x W entries
  int shift;       // 1 when the group is non-square: one entry per two samples
};

GroupGeometry Geometry(const World* world, Group group) {
  const bool black = group == GroupBlack;
  return {black ? world->kXRatio : world->cXRatio, static_cast<int64_t>(rows::RowLength(world, group)),
          rows::GroupNonSquare(world, group) ? 1 : 0};
}

// The groups a clearing step walks: the black group, or the five colour rows.
constexpr Group kColorGroups[] = {GroupCyan, GroupMagenta, GroupYellow, GroupLightCyan, GroupLightMagenta};

void ClearWholeRow(World* world, Group group) {
  BandTables& t = world->bandTables;
  const GroupGeometry g = Geometry(world, group);
  ClearErrors(t.errorRowBases[group], g.length, -1, g.length);
  if (rows::HasDistanceRows(world, group))
    ClearDistances(t.distanceRowBases[group], g.length, 0, g.length - 1, rows::DistanceClearValue(world));
}

void ClearWholeGroup(World* world, bool black) {
  if (black) {
    ClearWholeRow(world, GroupBlack);
    return;
  }
  for (Group group : kColorGroups) ClearWholeRow(world, group);
}

// What the previous span covered and the current one does not.
void ClearMargins(World* world, Group group, int32_t start, int32_t end, int32_t prevStart, int32_t prevEnd) {
  BandTables& t = world->bandTables;
  const GroupGeometry g = Geometry(world, group);
  const bool distance = rows::HasDistanceRows(world, group);
  const uint8_t d = rows::DistanceClearValue(world);
  if (prevStart < start) {
    const int64_t n = (g.ratio * (start - prevStart)) >> g.shift;
    const int64_t i = (g.ratio * prevStart) >> g.shift;
    ClearErrors(t.errorRowBases[group], g.length, i - 1, i + n - 1);
    if (distance) ClearDistances(t.distanceRowBases[group], g.length, i, i + n - 1, d);
  }
  if (end < prevEnd) {
    const int64_t n = (g.ratio * (prevEnd - end)) >> g.shift;
    const int64_t i = (g.ratio * end) >> g.shift;
    ClearErrors(t.errorRowBases[group], g.length, i, i + n);
    if (distance) ClearDistances(t.distanceRowBases[group], g.length, i, i + n - 1, d);
  }
}

void ClearGroupMargins(World* world, bool black, int32_t start, int32_t end, int32_t prevStart, int32_t prevEnd) {
  if (black) {
    ClearMargins(world, GroupBlack, start, end, prevStart, prevEnd);
    return;
  }
  for (Group group : kColorGroups) ClearMargins(world, group, start, end, prevStart, prevEnd);
}

}  // namespace

// ---- BandLock / BandUnlock -------------------------------------------------

int32_t BandLock(World* world, BandTables* t, const uint8_t** matrix) {
  TV_TRY(LockBlockAs(world->primaryLut, &t->primaryLut));
  TV_TRY(LockBlockAs(world->secondaryLut, &t->secondaryLut));
  TV_TRY(LockBlockAs(world->colorCache, &t->colorCache));
  TV_TRY(LockTableAs(world->tetraOffsets, &t->tetraOffsets));
  for (int i = 0; i < kMaxDyes; ++i) {
    ColorantRow& row = world->colorantRows[i];
    TV_TRY(LockBlockAs(world->rowBuffers[i], &row.buffer));
    if (world->rowBuffers[i]) row.capacity = i == 0 ? world->blackWidth : world->colorWidth;
  }
  for (int i = 0; i < 2; ++i) TV_TRY(LockTableAs(world->blackNonSquare[i], &t->blackNonSquare[i]));
  for (int i = 0; i < 2; ++i) TV_TRY(LockTableAs(world->colorNonSquare[i], &t->colorNonSquare[i]));
  TV_TRY(LockTableAs(world->matrix, matrix));
  for (Group g : kRowLockOrder) {
    TV_TRY(LockBlockAs(world->distanceRows[g], &t->distanceRowBases[g]));
    t->distanceRows[g] = t->distanceRowBases[g];
  }
  for (Group g : kRowLockOrder) {
    int16_t* block = nullptr;
    TV_TRY(LockBlockAs(world->errorRows[g], &block));
    // The base is one entry past the front guard.
    t->errorRowBases[g] = block ? block + 1 : nullptr;
    t->errorRows[g] = t->errorRowBases[g];
  }
  TV_TRY(LockTableAs(world->noiseTable, &t->noiseTable));
  for (int i = 0; i < 3; ++i) TV_TRY(LockTableAs(world->blackLevelCuts[i], &t->blackLevelCuts[i]));
  for (int i = 0; i < 3; ++i) TV_TRY(LockTableAs(world->colorLevelCuts[i], &t->colorLevelCuts[i]));
  for (int i = 0; i < 4; ++i) TV_TRY(LockTableAs(world->toneTables[i], &t->toneTables[i]));
  TV_TRY(LockTableAs(world->pairModeTable, &t->pairModeTable));
  return 0;
}

int32_t BandUnlock(World* world, BandTables* t, const uint8_t** matrix) {
  TV_TRY(UnlockBlockOf(world->primaryLut, &t->primaryLut));
  TV_TRY(UnlockBlockOf(world->secondaryLut, &t->secondaryLut));
  TV_TRY(UnlockBlockOf(world->colorCache, &t->colorCache));
  TV_TRY(UnlockTableOf(world->tetraOffsets, &t->tetraOffsets));
  for (int i = 0; i < kMaxDyes; ++i) TV_TRY(UnlockBlockOf(world->rowBuffers[i], &world->colorantRows[i].buffer));
  for (int i = 0; i < 2; ++i) TV_TRY(UnlockTableOf(world->blackNonSquare[i], &t->blackNonSquare[i]));
  for (int i = 0; i < 2; ++i) TV_TRY(UnlockTableOf(world->colorNonSquare[i], &t->colorNonSquare[i]));
  TV_TRY(UnlockTableOf(world->matrix, matrix));
  for (Group g : kRowLockOrder) {
    t->distanceRows[g] = nullptr;
    TV_TRY(UnlockBlockOf(world->distanceRows[g], &t->distanceRowBases[g]));
  }
  for (Group g : kRowLockOrder) {
    t->errorRows[g] = nullptr;
    TV_TRY(UnlockBlockOf(world->errorRows[g], &t->errorRowBases[g]));
  }
  TV_TRY(UnlockTableOf(world->noiseTable, &t->noiseTable));
  for (int i = 0; i < 3; ++i) TV_TRY(UnlockTableOf(world->blackLevelCuts[i], &t->blackLevelCuts[i]));
  for (int i = 0; i < 3; ++i) TV_TRY(UnlockTableOf(world->colorLevelCuts[i], &t->colorLevelCuts[i]));
  for (int i = 0; i < 4; ++i) TV_TRY(UnlockTableOf(world->toneTables[i], &t->toneTables[i]));
  TV_TRY(UnlockTableOf(world->pairModeTable, &t->pairModeTable));
  return 0;
}

// ---- Rows that follow the span ----------------------------------------------

void PositionRows(World* world, int32_t start) {
  BandTables& t = world->bandTables;
  if (start < 0) start = 0;
  for (int g = 0; g < kGroupCount; ++g) {
    const GroupGeometry geometry = Geometry(world, static_cast<Group>(g));
    int64_t index = (geometry.ratio * start) >> geometry.shift;
    if (index > geometry.length) index = geometry.length;
    if (t.errorRowBases[g]) t.errorRows[g] = t.errorRowBases[g] + index;
    if (t.distanceRowBases[g] && rows::HasDistanceRows(world, static_cast<Group>(g)))
      t.distanceRows[g] = t.distanceRowBases[g] + index;
  }
}

int32_t LineBufferStage(World* world, int32_t* start, int32_t* end, int32_t* prevStart, int32_t* prevEnd,
                        int32_t* cleared, int32_t* byteOffset, int32_t sampleStride) {
  if (!IsDiffusionMethod(world->halftoneMethod)) return 0;
  const bool hasColor = world->dyeSetKind != kDyeSetOne;
  if (*start != -1) {
    *cleared = 0;
    if (*start > 0) {
      // One extra group on the left.
      *start -= 8;
      *byteOffset -= 8 * sampleStride;
    }
    if (hasColor) ClearGroupMargins(world, false, *start, *end, *prevStart, *prevEnd);
    ClearGroupMargins(world, true, *start, *end, *prevStart, *prevEnd);
    *prevStart = *start;
    *prevEnd = *end;
  } else if (*cleared == 0) {
    ClearWholeGroup(world, true);
    ClearWholeGroup(world, false);
    *cleared = 1;
  }
  // A blank row runs no kernel; its rows stay at the start of the row.
  PositionRows(world, *start);
  return 0;
}

void ForgetReusedRow(World* world, const InputPlane* planes) {
  // Only the lookup-table converters compare a row with the one before; the
  // record's planes of the other formats are never looked at here.
  int planeCount = 0;
  switch (world->config.inputFormat) {
    case NX_INPUT_RGB_CHUNKY_ROW:
      planeCount = 3;
      break;
    case NX_INPUT_RGB_INDEX8:
    case NX_INPUT_RGB24:
      planeCount = 1;
      break;
    default:
      return;
  }
  BandTables& t = world->bandTables;
  bool reused = false;
  for (int k = 0; k < planeCount; ++k) reused = reused || (planes[k].data && planes[k].data == t.prevRowData[k]);
  if (!reused) return;
  for (int k = 0; k < 3; ++k) {
    t.prevRowData[k] = nullptr;
    t.prevRowBytes[k] = 0;
  }
}

int32_t PageStartReset(World* world) {
  world->bandRowCounter = 0;
  // Error rows of every diffusion method; distance rows where the method
  // keeps them for the group.
  if (IsDiffusionMethod(world->halftoneMethod)) {
    ClearWholeGroup(world, true);
    ClearWholeGroup(world, false);
  }
  return 0;
}

// ---- NxSkipWhiteSpace ------------------------------------------------------------

namespace {

// Lock the error rows (and, when asked, the distance rows) of some groups,
// clear them whole, unlock them again.
int32_t ClearSkippedRows(World* world, const Group* groups, int count, bool distance) {
  int16_t* errors[kGroupCount] = {};
  uint8_t* distances[kGroupCount] = {};
  const uint8_t d = rows::DistanceClearValue(world);
  for (int k = 0; k < count; ++k) TV_TRY(LockBlockAs(world->errorRows[groups[k]], &errors[groups[k]]));
  if (distance) {
    for (int k = 0; k < count; ++k) TV_TRY(LockBlockAs(world->distanceRows[groups[k]], &distances[groups[k]]));
  }
  for (int k = 0; k < count; ++k) {
    const Group g = groups[k];
    const int64_t length = static_cast<int64_t>(rows::RowLength(world, g));
    if (errors[g]) ClearErrors(errors[g] + 1, length, -1, length);
    if (distances[g]) ClearDistances(distances[g], length, 0, length - 1, d);
  }
  if (distance) {
    for (int k = 0; k < count; ++k) TV_TRY(UnlockBlockOf(world->distanceRows[groups[k]], &distances[groups[k]]));
  }
  for (int k = 0; k < count; ++k) TV_TRY(UnlockBlockOf(world->errorRows[groups[k]], &errors[groups[k]]));
  return 0;
}

}  // namespace

int32_t SkipWhiteSpace(World* world, uint32_t rowCount) {
  if (world->pageState != kStateOpen) return NX_ERR_FAILED;
  if (rowCount == 0) return 0;
  world->bandRowCounter += rowCount;
  if (!IsDiffusionMethod(world->halftoneMethod)) return 0;

  static constexpr Group kBlack[] = {GroupBlack};
  TV_TRY(ClearSkippedRows(world, kBlack, 1, rows::HasDistanceRows(world, GroupBlack)));

  if (world->dyeSetKind != kDyeSetOne) {
    const int count = rows::IsSixDyeSet(world) ? 5 : 3;
    TV_TRY(ClearSkippedRows(world, kColorGroups, count, rows::HasDistanceRows(world, GroupCyan)));
  }
  return 0;
}

}  // namespace tarvisk
