// The device writer of the printer application: the job as a separated
// multi-page TIFF (the driver layer's writer) sent to the printer's PAPPL
// device when the job ends, and the dots of the last page kept for the
// preview.
#pragma once

#include <pappl/pappl.h>

#include <memory>
#include <string>
#include <vector>

#include "device_writer.h"
#include "tiff_writer.h"

namespace app {

// One page's dots per dye: a dot is any level above none.
struct PageDots {
  std::vector<tarvisk_driver::DyePlane> dyes;
  std::vector<std::vector<uint8_t>> bits;  // per dye: rows x rowBytes
};

class JobWriter : public tarvisk_driver::DeviceWriter {
 public:
  explicit JobWriter(pappl_device_t* device);
  ~JobWriter() override;

  bool StartJob() override;
  bool StartPage(const tarvisk_driver::PageLayout& layout) override;
  bool Row(int dye, unsigned y, const uint8_t* const* planes) override;
  bool EndPage() override;
  // Ends the TIFF and copies it to the device.
  bool EndJob() override;
  std::string Error() const override { return error_.empty() && tiff_ ? tiff_->Error() : error_; }

  const PageDots& LastPage() const { return last_; }
  unsigned Pages() const { return tiff_ ? tiff_->PagesWritten() : 0; }

 private:
  pappl_device_t* device_;
  int fd_ = -1;  // the TIFF, in memory (memfd) until the job ends
  std::unique_ptr<tarvisk_driver::TiffWriter> tiff_;
  PageDots page_, last_;
  std::string error_;
};

}  // namespace app
