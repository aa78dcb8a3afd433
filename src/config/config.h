// Configuration: validation, selection, table setup and release, memory count,
// processor detection, converter factory and working colour tables.
#pragma once

#include <cstdint>

#include "core/vocabulary.h"
#include "tarvisk.h"

struct World;

namespace tarvisk {

// Widest contone row (x-ratio x maxInputWidth) a configuration may ask for:
// rows are indexed by 16-bit sample positions and padded to 8 samples.
constexpr uint32_t kMaxRowSamples = 65528;
// The per-device selection table.
constexpr uint16_t kSelectionTableId = 900;
// Level (tone) tables are 700 + a record byte; the fourth level table of the
// split-resolution mode is the colour one when its byte is 0.
constexpr int16_t kLevelTableBase = 700;
// forceGrayPlain on plain media replaces the selected halftone method by the
// clustered gray matrix.  Selection applies the override; validation keeps
// the split-resolution mode, whose kernels belong to the joint diffusion
// methods, out of such a set-up.
constexpr int32_t kPlainMedia = 0;
inline bool ForcesGrayMatrix(const Configuration* config) {
  return config->forceGrayPlain == 1 && config->mediaType == kPlainMedia;
}
// Processor code from the architecture and CPUID leaf 1 EDX (bit 23: MMX).
int32_t ProcessorCodeFromFeatures(bool x86, uint32_t leaf1Edx);

// NxSetConfiguration body (the export adds the guard).
int32_t SetConfiguration(World* world, Configuration* config);
// NxMemoryReq body: sizes config on a scratch World; never modifies config.
int32_t MemoryReq(uint32_t* bytesOut, const Configuration* config);
// NxExplainConfiguration body: the status NxSetConfiguration gives config on
// a fresh World and, when refused, why; with bytesOut, the memory count of
// an accepted record.  Neither config nor any World is changed.
int32_t CheckConfiguration(const Configuration* config, NxRefusal* why, uint32_t* bytesOut = nullptr);

// Validation: 0 valid (derived values written into world), NX_ERR_FAILED
// invalid, NX_ERR_EXCEPTION for a zero input resolution or unreadable dyes.
int32_t Validate(World* world, const Configuration* config, NxRefusal* why = nullptr);
// Product/media/quality mapping and the selection record with its overrides;
// writes the method and selection values into world.  When callerRecord is
// not null the overrides' writes (grayscale) go into it.
int32_t ApplySelection(World* world, const Configuration* config, Configuration* callerRecord,
                       NxRefusal* why = nullptr);
// Level count a tone table is made for (its bands plus one); 0 for an
// identifier that is no tone table.
uint16_t ToneTableLevels(int16_t table);
// The level counts the tone-table kernels print (a table is made for each).
bool ToneKernelsPrint(uint16_t levels);
int32_t LoadTables(World* world, const Configuration* config, uint32_t* countOut, int32_t allocate,
                   NxRefusal* why = nullptr);
int32_t ReleaseTables(World* world);  // 0 or NX_ERR_SYSTEM
int32_t DetectProcessor();
int32_t ConverterFactory(World* world, const Configuration* config, NxRefusal* why = nullptr);
// Working colour tables (both variants, chosen by the product).
int32_t LutPreparation(World* world, const Configuration* config, NxRefusal* why = nullptr);
// NxDescribeSetUp and NxDescribeTable bodies (the exports add the guard and
// the null checks).
int32_t DescribeSetUp(const World* world, NxSetUpDescription* out);
int32_t DescribeTable(uint16_t id, uint32_t rgb, NxTableDescription* out);
// Scale node bytes 1, 2, 3, 0 by quad bytes 0, 1, 2, 3 (gain = byte / 128).
void ApplyGains(const uint8_t quad[4], uint8_t node[4]);

}  // namespace tarvisk
