// Fuzzes the CUPS raster path: libcups reads the stream, the page set-up
// maps each header, the page driver feeds the rows to the library and the
// TIFF writer collects the pages.  The first byte picks the product.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "page_driver.h"
#include "page_setup.h"
#include "tiff_writer.h"

namespace {

struct Memory {
  const uint8_t* data;
  size_t size, at = 0;
};

ssize_t ReadMemory(void* context, unsigned char* buffer, size_t length) {
  auto* m = static_cast<Memory*>(context);
  const size_t n = std::min(length, m->size - m->at);
  std::memcpy(buffer, m->data + m->at, n);
  m->at += n;
  return ssize_t(n);
}

// Checks that every dye gets its rows in order, each once, inside the page.
class CheckingWriter : public tarvisk_driver::DeviceWriter {
 public:
  explicit CheckingWriter(tarvisk_driver::DeviceWriter& next) : next_(next) {}
  bool StartPage(const tarvisk_driver::PageLayout& layout) override {
    layout_ = layout;
    next_row_.assign(layout.dyes.size(), 0);
    return next_.StartPage(layout);
  }
  bool Row(int dye, unsigned y, const uint8_t* const* planes) override {
    if (dye < 0 || size_t(dye) >= next_row_.size() || y != next_row_[dye]++) __builtin_trap();
    const auto& plane = layout_.dyes[dye];
    if (plane.dots % 8 && (planes[0][plane.rowBytes - 1] & (0xFF >> (plane.dots % 8)))) __builtin_trap();
    return next_.Row(dye, y, planes);
  }
  bool EndPage() override {
    for (size_t d = 0; d < next_row_.size(); ++d)
      if (next_row_[d] != layout_.dyes[d].rows) __builtin_trap();
    return next_.EndPage();
  }
  bool EndJob() override { return next_.EndJob(); }

 private:
  tarvisk_driver::DeviceWriter& next_;
  tarvisk_driver::PageLayout layout_;
  std::vector<unsigned> next_row_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int null = open("/dev/null", O_WRONLY);
  const auto& products = tarvisk_driver::ProductCodes();
  tarvisk_driver::JobOptions job;
  job.product = products[data[0] % products.size()];
  job.levels = (data[0] >> 4) & 1 ? 4 : 0;
  Memory memory{data + 1, size - 1};
  cups_raster_t* raster = cupsRasterOpenIO(ReadMemory, &memory, CUPS_RASTER_READ);
  if (!raster) return 0;
  tarvisk_driver::TiffWriter tiff(null);
  CheckingWriter writer(tiff);
  tarvisk_driver::PageDriver page(writer);
  writer.StartJob();
  cups_page_header2_t header;
  std::vector<uint8_t> row;
  for (unsigned number = 1; number <= 4 && cupsRasterReadHeader2(raster, &header); ++number) {
    tarvisk_driver::PageSetup setup;
    std::string error;
    if (!tarvisk_driver::MapPage(header, job, setup, error)) break;
    // Keep each run short: pages of at most 64K dots per dye.
    if (uint64_t(setup.width) * setup.height * setup.dyes[0].xRes / setup.config.inputXRes > (1u << 16)) break;
    if (!page.Start(setup, number)) break;
    row.assign(setup.bytesPerLine, 0);
    unsigned y = 0;
    while (y < setup.height && cupsRasterReadPixels(raster, row.data(), setup.bytesPerLine) == setup.bytesPerLine &&
           page.PutRow(row.data()))
      ++y;
    if (y < setup.height) {
      page.Abort();
      break;
    }
    if (!page.Finish()) break;
  }
  writer.EndJob();
  cupsRasterClose(raster);
  return 0;
}
