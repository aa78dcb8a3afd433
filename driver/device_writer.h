// The device writer: where halftoned rows leave the driver.
//
// This is the piece a driver writer replaces with their printer's command
// stream (raster start, per-row ink data, form feed).  The page driver calls,
// for a job:
//
//   StartJob()
//   for every page:  StartPage(layout)
//                    Row(dye, y, planes)   for every dye, every row y = 0 .. rows-1, in order of y
//                    EndPage()             (not called when the page failed)
//   EndJob()                                (also after a failure: end cleanly what was written)
//
// Rows come in order of y for each dye; the dyes of one library output row
// are delivered together (dye 0, 1, ... for that row), so a writer may
// interleave its command stream per row.  Rows the library skipped as white
// arrive as all-zero rows: a writer that wants to feed paper over blank rows
// checks for that itself.  Any method returning false ends the job: the
// driver stops, and EndJob is still called so that complete pages stay valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvisk.h"

namespace tarvisk_driver {

// One dye of the page as the writer receives it.
struct DyePlane {
  DyeDescriptor dye{};
  unsigned dots = 0;    // dots per row (input width x xRes / inputXRes)
  unsigned rows = 0;    // rows of the page (input height x yRes / inputYRes)
  int bitPlanes = 1;    // 1 (2 levels), 2 (3 or 4 levels), 3 (8 levels)
  size_t rowBytes = 0;  // bytes of one bit plane row: (dots + 7) / 8; the leftmost dot in bit 7
};

struct PageLayout {
  unsigned number = 0;  // page number in the job, from 1
  unsigned inputXRes = 0, inputYRes = 0;
  std::vector<DyePlane> dyes;  // in the configuration's dye order (K first)
};

// The level of a dot is the sum over bit planes b of (bit b set) << b,
// capped at levels - 1.
class DeviceWriter {
 public:
  virtual ~DeviceWriter() = default;
  virtual bool StartJob() { return true; }
  virtual bool StartPage(const PageLayout& layout) = 0;
  // planes[b] points at rowBytes bytes of bit plane b; valid during the call only.
  virtual bool Row(int dye, unsigned y, const uint8_t* const* planes) = 0;
  virtual bool EndPage() = 0;
  virtual bool EndJob() { return true; }
  // Why the last false was returned, in words.
  virtual std::string Error() const { return {}; }
};

}  // namespace tarvisk_driver
