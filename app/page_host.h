// Drives the library through one page whose rows arrive one at a time, the way
// a host must: every row stays at its own address until the next is converted,
// white rows are skipped with NxSkipWhiteSpace, and the halftoned dots of every
// dye are gathered into whole-page planes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup.h"
#include "tarvisk.h"

namespace app {

// One dye's dots for the whole page, one bit per dot, leftmost in bit 7.
struct DyePlane {
  DyeDescriptor dye{};
  int width = 0;        // dots per row
  int rows = 0;
  size_t rowBytes = 0;  // (width + 7) / 8
  std::vector<uint8_t> bits;
  uint64_t Dots() const;
};

class PageHost {
 public:
  PageHost() = default;
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;
  ~PageHost();

  // Configures a World for a page of width x height input pixels.  False with
  // the library's reason in error() when the set-up is refused.
  bool Begin(const JobChoice& choice, int width, int height);
  // Hands over the next input row: width interleaved RGB pixels.
  bool Row(const uint8_t* rgb);
  // Flushes trailing white rows and closes the page.
  bool End();

  const std::vector<DyePlane>& planes() const { return planes_; }
  const std::string& error() const { return error_; }
  int rowsGiven() const { return rowsGiven_; }

 private:
  static int32_t GetRgb24(RGB24Input* record, void* context);
  static int32_t GetOutputRaster(OutputRaster** raster, void* context);
  static int32_t PutOutputRaster(OutputRaster* raster, void* context);
  bool Fail(const std::string& what, int32_t status);
  bool FlushWhite();
  void Release();

  JobConfiguration job_;
  WorldHandle handle_ = nullptr;
  World* world_ = nullptr;
  bool jobOpen_ = false, pageOpen_ = false;
  int width_ = 0, height_ = 0;
  int rowsPerInputRow_ = 1;
  int rowsGiven_ = 0;
  int pendingWhite_ = 0;
  int outputRow_ = 0;
  std::vector<uint8_t> row_;  // the row being converted, kept until the next one
  bool rowTaken_ = false;
  OutputRaster raster_{};
  std::vector<OutputBuffer> buffers_;
  std::vector<std::vector<uint8_t>> bufferData_;
  std::vector<DyePlane> planes_;
  std::string error_;
  int32_t failure_ = 0;
};

}  // namespace app
