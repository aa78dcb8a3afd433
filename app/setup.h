// From a job's choices (product, media, quality, resolution, colour mode and
// the product's own settings) to the library's device set-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvisk.h"

namespace app {

struct JobChoice {
  int32_t product = 8;
  int32_t media = 0;
  int32_t quality = NX_QUALITY_NORMAL;
  int resolution = 300;  // input dpi, both directions
  bool monochrome = false;
  int32_t halftoning = NX_HALFTONING_AUTO;
  int32_t intensity = 0;
};

// A Configuration with the dye descriptors it points at.  Not copyable: the
// record holds the address of its own dyes.
struct JobConfiguration {
  JobConfiguration() = default;
  JobConfiguration(const JobConfiguration&) = delete;
  JobConfiguration& operator=(const JobConfiguration&) = delete;
  Configuration config{};
  std::vector<DyeDescriptor> dyes;
};

// The dyes print at 600 dpi (or at the input resolution, when finer), two
// levels each: black, cyan, magenta, yellow, and light cyan and magenta on the
// six-dye product.  Input rows are interleaved RGB.  Returns false (with the
// reason in *why when given) when the choice cannot be described at all.
bool BuildConfiguration(const JobChoice& choice, int width, JobConfiguration& out, std::string* why);

}  // namespace app
