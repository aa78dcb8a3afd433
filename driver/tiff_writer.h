// The device writer we ship: every page's dye planes as one page of a
// separated multi-page TIFF, so that the result opens in ordinary tools.
//
// One directory (IFD) per page.  Four dyes are written as a CMYK separation
// (samples cyan, magenta, yellow, black), six as a multi-ink separation with
// ink names (Cyan, Magenta, Yellow, Black, Light Cyan, Light Magenta), one
// dye as min-is-white gray.  Planes are separate (one strip per dye),
// PackBits compressed, 1 bit per sample for two levels and 2 bits (the
// dot's level, 0 no ink) for three or four; MaxSampleValue is the top level.
// Every dye of a page must print the same number of dots and rows.
//
// libtiff needs to seek while writing, and a filter's standard output is
// usually a pipe, so the file is built in memory and written out by EndJob:
// every page completed before a failure is in it and stays valid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device_writer.h"

typedef struct tiff TIFF;

namespace tarvisk_driver {

class TiffWriter : public DeviceWriter {
 public:
  // Writes the file to the descriptor fd at EndJob (the descriptor is not closed).
  explicit TiffWriter(int fd);
  ~TiffWriter() override;

  bool StartJob() override;
  bool StartPage(const PageLayout& layout) override;
  bool Row(int dye, unsigned y, const uint8_t* const* planes) override;
  bool EndPage() override;
  bool EndJob() override;
  std::string Error() const override { return error_; }

  unsigned PagesWritten() const { return pages_; }

  // The sample order of a page's dyes: TIFF sample s holds dye SampleDye(kinds)[s].
  static std::vector<int> SampleOrder(const std::vector<DyePlane>& dyes);

  // libtiff's client procedures reach the memory file through these.
  struct MemoryFile {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
  };

 private:
  bool Fail(std::string why);

  int fd_;
  MemoryFile file_;
  TIFF* tiff_ = nullptr;
  PageLayout layout_;
  std::vector<int> order_;
  int bits_ = 1;
  size_t sampleRowBytes_ = 0;
  std::vector<std::vector<uint8_t>> planes_;  // per dye: rows x sampleRowBytes_
  unsigned pages_ = 0;
  bool inPage_ = false;
  std::string error_;
};

}  // namespace tarvisk_driver
