// What a host may learn about a configured World and about the data tables:
// the bodies of NxDescribeSetUp and NxDescribeTable.
#include <algorithm>
#include <cstring>

#include "color/color.h"
#include "config/config.h"
#include "core/world.h"
#include "kernels/registry.h"
#include "platform/platform.h"

// Fills the records a host reads: one describes a configured World, the other a single table. Both
// functions zero the whole record first, so a refused call leaves no stale fields behind. The
// set-up record is copied straight from the World, while the table record goes through TableBytes
// and, for colour tables, one interpolation. The size asserts stop the build when a record's
// layout changes size.
static_assert(sizeof(NxPlaneDescription) == 48);
static_assert(sizeof(NxSetUpDescription) == 316);
static_assert(sizeof(NxTableDescription) == (sizeof(void*) == 8 ? 24 : 16));

namespace tarvisk {

namespace {

constexpr uint16_t kTetraOffsetTable = 122;
constexpr uint16_t kFirstColourTable = 201, kLastColourTable = 366;

void CopyName(char* to, size_t room, const char* name) {
  // strncpy writes no terminator when the name fills the room, so the last byte is set by hand.
  std::strncpy(to, name, room - 1);
  to[room - 1] = '\0';
}

// The bytes of an embedded table, or null.
const uint8_t* TableBytes(uint16_t id, uint32_t* size) {
  TableHandle handle = nullptr;
  const void* data = nullptr;
  *size = 0;
  if (FindTable(kTableType, id, &handle) != 0 || LockTable(handle, &data) != 0) return nullptr;
  *size = TableSize(handle);
  FreeTable(handle);
  return static_cast<const uint8_t*>(data);
}

}  // namespace

int32_t DescribeSetUp(const World* world, NxSetUpDescription* out) {
  std::memset(out, 0, sizeof *out);
  if (!world->configured) return NX_ERR_FAILED;
  out->halftoneMethod = world->halftoneMethod;
  out->splitResolution = world->splitResolutionMode;
  out->processorCode = world->processorCode;
  out->kXRatio = world->kXRatio;
  out->cXRatio = world->cXRatio;
  out->kYRatio = world->kYRatio;
  out->cYRatio = world->cYRatio;
  out->kXFactor = world->kXFactor;
  out->cXFactor = world->cXFactor;
  // The cap bounds the loop below as well, which indexes the World's dyes and planes by this
  // count.
  out->planeCount = static_cast<uint16_t>(std::min<int>(world->config.dyeCount, kMaxDyes));
  for (uint16_t d = 0; d < out->planeCount; ++d) {
    NxPlaneDescription& plane = out->planes[d];
    plane.kind = world->storedDyes[d].kind;
    plane.levels = world->storedDyes[d].levels;
    CopyName(plane.kernel, sizeof plane.kernel, KernelNameOf(world->planes[d].kernel));
  }
  return 0;
}

int32_t DescribeTable(uint16_t id, uint32_t rgb, NxTableDescription* out) {
  std::memset(out, 0, sizeof *out);
  const uint16_t levels = ToneTableLevels(static_cast<int16_t>(id));
  // Set before the lookup, so the level count is reported even when the table itself is missing.
  out->toneLevels = ToneKernelsPrint(levels) ? levels : 0;
  out->bytes = TableBytes(id, &out->size);
  if (!out->bytes) {
    out->size = 0;
    return NX_ERR_SYSTEM;
  }
  // The size check comes first because the interpolation reads nodes from the whole table. Without
  // usable offsets the colorants stay 0 and the call still succeeds.
  if (id >= kFirstColourTable && id <= kLastColourTable && out->size >= kLutBytes) {
    uint32_t offsetBytes = 0;
    const uint8_t* offsets = TableBytes(kTetraOffsetTable, &offsetBytes);
    if (offsets && offsetBytes >= kTetraOffsetBytes)
      out->colorants = LutInterpolate(rgb & 0xFFFFFFu, reinterpret_cast<const uint16_t*>(offsets), out->bytes);
  }
  return 0;
}

}  // namespace tarvisk
