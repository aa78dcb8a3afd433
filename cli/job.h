// Runs one print job through the library's exports, exactly as a printer
// driver would: callbacks feed input rows in bands and collect output rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_io.h"
#include "tarvisk.h"

namespace cli {

struct PrintSetup {
  Configuration config{};            // dyes/dyeCount are filled from `dyes`
  std::vector<DyeDescriptor> dyes;
  int bandHeight = 64;
  bool release = false;              // answer QueryRelease with 1
  bool skipWhite = true;             // hand runs of white rows to NxSkipWhiteSpace
  bool progress = false;             // progress bar on standard error
};

// One dye's output: bit planes of dotsPerRow x rows.
struct PlaneImage {
  DyeDescriptor dye{};
  int dotsPerRow = 0;
  int rows = 0;
  int bitPlanes = 1;                 // 1, 2 (levels 3..7) or 3 (levels 8)
  size_t rowBytes = 0;
  std::vector<std::vector<uint8_t>> bits;  // per bit plane: rows x rowBytes
  double coverage = 0;               // mean ink per dot position, 0..1
  std::string kernel;                // kernel the library chose for this plane
};

struct JobResult {
  int32_t status = 0;                // first failing status, 0 on success
  std::string failedCall;            // export that failed
  Configuration applied{};           // the configuration as the library left it
  std::vector<DyeDescriptor> appliedDyes;
  int32_t halftoneMethod = -1;
  uint32_t memoryBytes = 0;
  std::vector<PlaneImage> planes;
  double librarySeconds = 0;         // time spent inside NxHalfToneBand / NxSkipWhiteSpace
  double totalSeconds = 0;
  int inputWidth = 0, inputHeight = 0;
};

// Prepares the input rows of `image` in the set-up's input format and runs
// the job.  Returns false with an explanation when anything fails.
bool RunJob(const Image& image, PrintSetup setup, JobResult& result, std::string& error);

// Why the library refuses a configuration: its rule, the field and value;
// empty when the library accepts it.
std::string ExplainRefusal(const Configuration& config);

}  // namespace cli
