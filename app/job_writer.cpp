/*
 * Writes each row of dots twice: to a TIFF held in an anonymous memory file and, merged to one bit
 * per dot, to a page kept for the preview. The TIFF reaches the device only in EndJob, after its
 * writer has finished it. If the memory file cannot be made, the TIFF writer stays null and
 * StartJob fails with the stored reason.
 */
#include "job_writer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace app {

JobWriter::JobWriter(pappl_device_t* device) : device_(device) {
  fd_ = memfd_create("tarvisk-job", MFD_CLOEXEC);
  if (fd_ >= 0) tiff_ = std::make_unique<tarvisk_driver::TiffWriter>(fd_);
  else error_ = std::string("cannot hold the job's output: ") + std::strerror(errno);
}

JobWriter::~JobWriter() {
  if (fd_ >= 0) close(fd_);
}

bool JobWriter::StartJob() { return tiff_ && tiff_->StartJob(); }

bool JobWriter::StartPage(const tarvisk_driver::PageLayout& layout) {
  if (!tiff_ || !tiff_->StartPage(layout)) return false;
  page_.dyes = layout.dyes;
  page_.bits.resize(layout.dyes.size());
  for (size_t d = 0; d < layout.dyes.size(); ++d)
    page_.bits[d].assign(layout.dyes[d].rowBytes * layout.dyes[d].rows, 0);
  return true;
}

bool JobWriter::Row(int dye, unsigned y, const uint8_t* const* planes) {
  if (!tiff_->Row(dye, y, planes)) return false;
  // A row outside the kept page is left out of the preview; the TIFF writer has already accepted
  // it.
  if (dye < 0 || size_t(dye) >= page_.dyes.size() || y >= page_.dyes[dye].rows) return true;
  const tarvisk_driver::DyePlane& plane = page_.dyes[dye];
  uint8_t* out = &page_.bits[dye][size_t(y) * plane.rowBytes];
  // Any set bit plane counts as a dot, so levels 1, 2 and 3 of two planes look alike here.
  for (int b = 0; b < plane.bitPlanes; ++b)
    for (size_t i = 0; i < plane.rowBytes; ++i) out[i] |= planes[b][i];
  return true;
}

bool JobWriter::EndPage() {
  if (!tiff_->EndPage()) return false;
  // Replaced only after the TIFF page closed well, so a failed page leaves the previous one.
  last_ = std::move(page_);
  page_ = PageDots{};
  return true;
}

bool JobWriter::EndJob() {
  if (!tiff_) return false;
  if (!tiff_->EndJob()) return false;
  const off_t size = lseek(fd_, 0, SEEK_END);
  if (size < 0 || lseek(fd_, 0, SEEK_SET) != 0) return error_ = std::strerror(errno), false;
  char buffer[65536];
  for (off_t left = size; left > 0;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return error_ = std::string("reading back the job's output: ") + std::strerror(errno), false;
    if (papplDeviceWrite(device_, buffer, size_t(n)) != n) return error_ = "the device took less than was written", false;
    left -= n;
  }
  papplDeviceFlush(device_);
  return true;
}

}  // namespace app
