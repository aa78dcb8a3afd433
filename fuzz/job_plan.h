// A whole job decoded from bytes, and a host that runs it through the exports
// while it checks every row and status.  The byte format is read front to
// back, one byte per choice, and a missing byte reads as 0, so any input is a
// plan; fuzz/make_seeds.py writes seeds in the same format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvisk.h"

namespace jobplan {

// How a dye's resolution and levels are chosen: multiples of the input
// resolution, or raw values when `raw`.
struct DyeRecipe {
  uint8_t levels = 0;      // index into the level choices
  uint8_t xMultiple = 0;   // index into the multiples
  uint8_t yMultiple = 0;
  bool raw = false;
  uint16_t rawX = 0, rawY = 0;
  uint8_t calibration = 0;  // 0: none (-1), 1: none (-2), else a measured amount
};

struct ConfigRecipe {
  int32_t product = 7, media = 0, quality = 0, halftoning = 0;
  int32_t intensity = 0, colorTemperature = 0, tone = 0, saturation = 0, gainStep = 0;
  bool grayscale = false;
  int32_t forceGrayPlain = 0;
  int32_t inputFormat = NX_INPUT_RGB24;
  uint16_t inputXRes = 300, inputYRes = 300;
  uint16_t maxInputWidth = 0;
  int dyeCount = 1;
  bool swapDyes = false;  // the host's dye order is its own
  DyeRecipe black, colour, light;
};

// One input row; sizes are relative to the configured width so that one
// recipe fits every configuration of the job.
struct RowRecipe {
  uint8_t width = 128;   // x maxInputWidth / 128; 255: rawWidth
  uint16_t rawWidth = 0;
  uint8_t first = 0;     // x width / 256
  uint8_t count = 128;   // x width / 128; 255: rawCount
  uint16_t rawCount = 0;
  uint8_t stride = 0;    // index into the stride choices
  uint8_t fill = 0;      // low 3 bits the pattern, the rest its seed
  bool nullData = false;
  bool planesDiffer = false;  // the planes of one row get different widths
  bool fail = false;          // the callback answers a failure instead
};

// One output record as the host hands it out.
enum class RasterMode : uint8_t {
  Faithful,        // the configuration's dyes and buffers
  Fail,            // GetOutputRaster answers a failure
  NullRecord,      // success with no record
  FailPut,         // PutOutputRaster answers a failure
  DyeCount,        // a dye count that disagrees (param)
  Levels,          // one dye's levels changed
  RowResolution,   // another row resolution
  NullDyes,        // no dye list
  NullBuffers,     // no buffer list
  NullBufferData,  // one buffer without data
  Kinds,           // one dye of another kind
  Count
};
struct RasterRecipe {
  RasterMode mode = RasterMode::Faithful;
  uint8_t param = 0;
};

enum class Op : uint8_t {
  Configure,   // arg: configuration index (bit 7: a null record); also NxMemoryReq
  StartJob,
  StartPage,
  Band,        // arg: rows
  Skip,        // arg: rows
  EndPage,
  EndJob,
  Save,        // arg: bit 0 the callback fails
  Restore,     // arg: bit 0 the callback fails
  Version,     // NxVersion and NxFlushRasters
  Callbacks,   // arg: null slots (bit n: slot n, by a table of the needed ones)
  Seed,        // arg: the World's own random seed (NxSetWorldSeed)
  Count
};
struct Call {
  Op op;
  uint16_t arg;
};

struct Plan {
  bool diagnostics = false;  // first byte & 0xF1 == 0xD1
  uint8_t diagnosticSwitches = 0;
  bool moveOnLock = false;  // the second run moves every block when it is locked
  // A halftone method (0..9) every selection record takes instead of its own,
  // or -1: the shipped records reach only some of the kernels.
  int selectionMethod = -1;
  // The allocation after this many more fails (-1: none), in both runs.
  int failAllocationAfter = -1;
  std::vector<ConfigRecipe> configs;
  std::vector<RowRecipe> rows;
  uint8_t paletteMode = 0, paletteSeed = 0;
  std::vector<RasterRecipe> rasters;
  uint8_t release = 0;  // QueryRelease answer n is bit n % 8
  std::vector<Call> calls;
};

Plan Decode(const uint8_t* data, size_t size);

// The record a recipe describes; config->dyes points into *dyes.
void Build(const ConfigRecipe& recipe, Configuration* config, std::vector<DyeDescriptor>* dyes);

// What a run produced: the status of every call and every row handed back.
struct Trace {
  std::vector<int32_t> statuses;
  std::vector<uint8_t> bits;
  std::vector<int32_t> explained;  // NxMemoryReq's status per configuration once asked
};

// Runs the plan on a new World.  A second run (given the first run's trace)
// answers QueryRelease the opposite way, which must change nothing the host
// sees, and takes NxMemoryReq's answers from the first.  A broken
// invariant traps.
Trace Run(const Plan& plan, const Trace* first = nullptr);

}  // namespace jobplan
