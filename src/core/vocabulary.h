// The named quantities every part of the library shares: halftone methods,
// dye-set kinds, dye roles and their groups, the six-dye product, processor
// codes, the sizes of the data tables and the geometry of the colour lookup
// tables.  Code below the exports names these instead of writing numbers.
#pragma once

#include <cstdint>

#include "tarvisk.h"

namespace tarvisk {

// Halftone methods, as the selection table's method byte gives them
// (World::halftoneMethod).
enum HalftoneMethod : int32_t {
  kMethodPattern = 0,        // threshold matrix, one bit per sample (table 100)
  kMethodScatter = 1,        // tone-table error diffusion
  kMethodPatternLevels = 2,  // threshold matrix with level cuts for several levels
  kMethodDistance = 3,       // distance-map error diffusion
  kMethodSpaced = 4,         // dot-spacing error diffusion, cyan and magenta paired
  kMethodJoint = 5,          // joint cyan/magenta (six-dye) error diffusion
  kMethodJointSpaced = 6,    // joint diffusion, black (and six dyes) with dot spacing
  kMethodPatternOwn = 7,     // the pattern product's own matrix (table 103)
  kMethodGrayPattern = 8,    // the clustered gray matrix (forceGrayPlain on plain media)
  kMethodNone = 9,           // no tables, no kernel
};
// Halftone methods of the selection table.
constexpr int32_t kMethodCount = 10;

// Methods 1, 3, 4, 5, 6 carry error rows from one output row to the next.
constexpr bool IsDiffusionMethod(int32_t method) {
  return method == kMethodScatter || method == kMethodDistance || method == kMethodSpaced || method == kMethodJoint ||
         method == kMethodJointSpaced;
}
// The threshold-matrix methods whose two-level planes share the matrix kernels.
constexpr bool IsMatrixMethod(int32_t method) {
  return method == kMethodPattern || method == kMethodPatternOwn || method == kMethodGrayPattern;
}
// The joint diffusion methods.
constexpr bool IsJointMethod(int32_t method) { return method == kMethodJoint || method == kMethodJointSpaced; }
// Methods whose kernels read the tone tables of the selection record.
constexpr bool IsToneTableMethod(int32_t method) { return method == kMethodScatter || IsJointMethod(method); }

// Dye-set kinds (World::dyeSetKind), from the configured dye count.
enum DyeSetKind : int32_t { kDyeSetOne = 0, kDyeSetFour = 2, kDyeSetSix = 3 };

// Dyes of the largest set, and planes of the World.
constexpr int kMaxDyes = 6;
// Dye kinds (NxDyeKind) the library knows: 0 .. kDyeKindCount - 1.
constexpr uint32_t kDyeKindCount = 8;

// The six-dye product: with six dyes it prints through the six-dye kernels
// and the second working colour table.
constexpr int32_t kSixDyeProduct = 12;

// Kind groups and the order of every per-group array (error rows, distance
// rows, their handles and bases).
enum Group : int {
  GroupBlack = 0,
  GroupCyan,
  GroupMagenta,
  GroupYellow,
  GroupLightCyan,
  GroupLightMagenta,
  kGroupCount
};

// Dye indexes in the output record of the K High, C High, M High, Y High,
// C Low and M Low dyes, in this order.
enum Role : int { RoleBlack = 0, RoleCyan, RoleMagenta, RoleYellow, RoleLightCyan, RoleLightMagenta };

// Processor codes.
constexpr int32_t kCpu386 = 2, kCpu486 = 3, kCpuPentium = 4, kCpuPacked = 5, kCpuOther = 7;

// Table formats.
constexpr uint32_t kToneTableBytes = 1024;  // ToneTable: 256 entries of kToneEntryBytes
constexpr int kToneEntryBytes = 4;          // base level, fraction A, step, fraction B
// The bytes of a ToneTable entry.
enum ToneEntryByte : int { kToneBase = 0, kToneFractionA = 1, kToneStep = 2, kToneFractionB = 3 };
constexpr uint32_t kLevelCutBytes = 256;  // LevelCutTable: one byte per contone value
constexpr int kNoiseArray = 256;          // NoiseTable: three arrays of 256 int16

// Colour lookup tables: 17 nodes per channel, four bytes per node, red
// slowest.
constexpr int kLutNodes = 17;
constexpr int kLutNodeBytes = 4;
constexpr int kLutRedNodes = kLutNodes * kLutNodes;          // nodes from one red node to the next (289)
constexpr int kLutGreenStride = kLutNodes * kLutNodeBytes;   // bytes from one green node to the next (68)
constexpr int kLutRedStride = kLutRedNodes * kLutNodeBytes;  // bytes from one red node to the next (1156)
constexpr int kLutEntries = kLutRedNodes * kLutNodes;        // nodes of a table (4913)

// Index of the node (r, g, b) of a colour lookup table.
constexpr int LutNode(int r, int g, int b) { return r * kLutRedNodes + g * kLutNodes + b; }

}  // namespace tarvisk
