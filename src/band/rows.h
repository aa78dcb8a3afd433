// Which diffusion rows a halftone method keeps, their lengths and clear
// values; shared by the band lock, the line-buffer stage and plane setup.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/world.h"
#include "core/records.h"

namespace tarvisk::rows {

constexpr uint8_t kSpacedDistanceClear = 72;  // methods 4, 5 and 6 outside the six-dye set
constexpr uint8_t kDistanceClear = 9;         // every other method

inline bool IsSixDyeSet(const World* world) { return world->dyeSetKind == kDyeSetSix; }

// Methods 3 and 4 keep distance rows for every group; 5 only for black; 6 for
// black, and for every group in the six-dye set.
inline bool HasDistanceRows(const World* world, Group group) {
  switch (world->halftoneMethod) {
    case kMethodDistance:
    case kMethodSpaced:
      return true;
    case kMethodJoint:
      return group == GroupBlack;
    case kMethodJointSpaced:
      return group == GroupBlack || IsSixDyeSet(world);
    default:
      return false;
  }
}

inline uint8_t DistanceClearValue(const World* world) {
  const int32_t m = world->halftoneMethod;
  if (m == kMethodSpaced || m == kMethodJoint || (m == kMethodJointSpaced && !IsSixDyeSet(world))) return kSpacedDistanceClear;
  return kDistanceClear;
}

// Levels of the dye whose rows a group is (the configured dye of its role).
inline uint16_t GroupLevels(const World* world, Group group) {
  if (group == GroupBlack || !world->config.dyes) return group == GroupBlack ? world->kLevels : world->cLevels;
  // Groups and roles are listed in the same order.
  const uint16_t dye = world->dyeRoles.role[group];
  return dye < world->config.dyeCount ? world->config.dyes[dye].levels : world->cLevels;
}

// A non-square group keeps one entry per two samples; in methods 5 and 6 the
// flags count only in the six-dye set.  The dot-spacing method diffuses a
// multi-level dye at every dot of its row, so such a group keeps one entry
// per sample.
inline bool GroupNonSquare(const World* world, Group group) {
  const int32_t flag = group == GroupBlack ? world->kNonSquare : world->cNonSquare;
  const int32_t m = world->halftoneMethod;
  if (IsJointMethod(m) && !IsSixDyeSet(world)) return false;
  if (m == kMethodSpaced && GroupLevels(world, group) > 2) return false;
  return flag != 0;
}

// Entries the group's blocks hold by `bytesOf` (BlockSize or BlockReach),
// never more than `limit`: an error row block has two guard entries, a
// distance row one spare byte.
inline uint32_t EntriesHeld(const World* world, Group group, uint32_t limit, uint32_t (*bytesOf)(BlockHandle)) {
  if (BlockHandle e = world->errorRows[group]) {
    const uint32_t bytes = bytesOf(e);
    limit = std::min(limit, bytes >= 4 ? bytes / 2 - 2 : 0u);
  }
  if (BlockHandle d = world->distanceRows[group]) {
    const uint32_t bytes = bytesOf(d);
    limit = std::min(limit, bytes >= 1 ? bytes - 1 : 0u);
  }
  return limit;
}

// Entries of a group's rows in use (R x W), never more than its blocks hold.
inline uint32_t RowLength(const World* world, Group group) {
  return EntriesHeld(world, group, group == GroupBlack ? world->blackWidth : world->colorWidth, BlockSize);
}

// Entries a kernel may walk from a row's base: R x W and, beyond it, the
// zeroed tail the blocks carry for a padded last group.
inline uint32_t RowReach(const World* world, Group group) {
  const uint32_t reach = EntriesHeld(world, group, UINT32_MAX, BlockReach);
  return reach == UINT32_MAX ? RowLength(world, group) : reach;
}

}  // namespace tarvisk::rows
