// The page driver: takes a page's raster rows one at a time and drives the
// library band by band, exactly as a host must.
//
//   PageDriver page(writer);
//   page.Start(setup, number)          one World for the page: configured, job and page open
//   page.PutRow(row) x setup.height     raster bytes of one row (setup.bytesPerLine), copied
//   page.Finish()                       rows not given are white; the page goes to the writer
//
// Banding: rows are gathered into bands of BandHeight rows.  At the start of
// a band, a run of at least MinWhiteRun white rows is handed to
// NxSkipWhiteSpace instead (the library keeps its diffusion state right over
// skipped rows); otherwise the next BandHeight rows (white ones among them)
// go to NxHalfToneBand.  Every row handed over stays unchanged at its own
// address until the library has converted the next one: the band buffers
// alternate, so the last row of one band is still there while the next band
// converts its first row.  The `tarvisk` program bands the same way, so a
// page prints bit for bit as `tarvisk print` prints the same pixels.
//
// Each page is a job of its own World: a page prints the same whatever came
// before it (the library carries its row parity and its random sequence
// from page to page within one World).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device_writer.h"
#include "page_setup.h"

namespace tarvisk_driver {

class PageDriver {
 public:
  static constexpr unsigned kBandHeight = 64;
  static constexpr unsigned kMinWhiteRun = 16;

  explicit PageDriver(DeviceWriter& writer);
  ~PageDriver();
  PageDriver(const PageDriver&) = delete;
  PageDriver& operator=(const PageDriver&) = delete;

  // Applies the set-up to a new World and opens the page; StartPage on the writer.
  bool Start(const PageSetup& setup, unsigned pageNumber);
  // One raster row of setup.bytesPerLine bytes; more rows than the page has are refused.
  bool PutRow(const uint8_t* row);
  // Rows still missing are printed white; the page is handed to the writer
  // (EndPage) and the World released.
  bool Finish();
  // Abandons the page (no EndPage) and releases the World.
  void Abort();

  unsigned RowsGiven() const;
  const std::string& Error() const;
  // The library's time inside NxHalfToneBand and NxSkipWhiteSpace for this page, in seconds.
  double LibrarySeconds() const;

  struct State;  // callbacks reach it through the host context

 private:
  DeviceWriter& writer_;
  std::unique_ptr<State> state_;
};

}  // namespace tarvisk_driver
