/*
 * Runs one page through the halftoning library. Begin opens a World, a job and a page and sizes
 * the buffers; Row then gives the library one input row at a time, and its callbacks fetch that
 * row and deliver finished dot rows into planes_; End closes everything while the planes stay
 * readable. White rows are only counted until ink follows. A failure inside a callback is noted in
 * failure_ and error_, and Row turns it into a failed page once the library returns.
 */
#include "page_host.h"

#include <algorithm>
#include <cstring>

namespace app {

// Padding bits are masked off when rows are stored, so they do not count here.
uint64_t DyePlane::Dots() const {
  uint64_t n = 0;
  for (uint8_t b : bits) n += static_cast<unsigned>(__builtin_popcount(b));
  return n;
}

PageHost::~PageHost() { Release(); }

// Can be called in any state: the flags tell how far Begin came, and afterwards there is nothing
// left to release.
void PageHost::Release() {
  if (world_) {
    // NxEndJob releases every table the World holds; it needs an open job.
    if (pageOpen_) NxEndPage(world_);
    if (!jobOpen_) NxStartJob(world_);
    NxEndJob(world_);
    NxDeinitWorld(&handle_);
  }
  world_ = nullptr;
  handle_ = nullptr;
  pageOpen_ = jobOpen_ = false;
}

bool PageHost::Fail(const std::string& what, int32_t status) {
  // The first reason wins, so a callback's more exact message is not overwritten.
  if (error_.empty()) error_ = what + " (status " + std::to_string(status) + ")";
  Release();
  return false;
}

bool PageHost::Begin(const JobChoice& choice, int width, int height) {
  Release();
  error_.clear();
  failure_ = 0;
  if (height <= 0) {
    error_ = "page height " + std::to_string(height) + " rows";
    return false;
  }
  if (!BuildConfiguration(choice, width, job_, &error_)) return false;
  Configuration& config = job_.config;
  NxRefusal why{};
  // Asked before a World exists, because this call names the field and the rule that refuse the
  // set-up.
  if (NxExplainConfiguration(&config, &why) != NX_OK) {
    error_ = std::string("the set-up is refused: ") + why.field + " " + std::to_string(why.value) + ": " + why.rule;
    return false;
  }
  int32_t status = NxInitWorld(&handle_, &world_);
  if (status != NX_OK) return Fail("cannot create a World", status);
  HTCB callbacks{};
  callbacks.QueryRelease = [](void*) -> int32_t { return 0; };  // tables stay locked for the whole band
  callbacks.GetRGB24Input = GetRgb24;
  callbacks.GetOutputRaster = GetOutputRaster;
  callbacks.PutOutputRaster = PutOutputRaster;
  NxSetHTCB(world_, &callbacks);
  if ((status = NxSetConfiguration(world_, &config)) != NX_OK) return Fail("the library refused the set-up", status);
  if ((status = NxStartJob(world_)) != NX_OK) return Fail("NxStartJob failed", status);
  // Each flag is set only after its call succeeded, since Release uses them to decide what to
  // close.
  jobOpen_ = true;
  if ((status = NxStartPage(world_)) != NX_OK) return Fail("NxStartPage failed", status);
  pageOpen_ = true;

  // Every dye prints at one row resolution here, so each buffer is one row of
  // one bit plane.
  width_ = width;
  height_ = height;
  rowsGiven_ = pendingWhite_ = outputRow_ = 0;
  const uint16_t rowResolution = job_.dyes.front().yRes;
  // Output rows per input row: dyes at 600 rows per inch from a 300 per inch page give 2. The
  // division can yield 0 for coarser dyes, hence the lower bound of 1.
  rowsPerInputRow_ = std::max(1, rowResolution / static_cast<int>(config.inputYRes));
  planes_.assign(job_.dyes.size(), DyePlane{});
  buffers_.assign(job_.dyes.size(), OutputBuffer{});
  bufferData_.resize(job_.dyes.size());
  for (size_t d = 0; d < job_.dyes.size(); ++d) {
    DyePlane& plane = planes_[d];
    plane.dye = job_.dyes[d];
    // Widened to 64 bits because width times resolution can pass the range of an int. 2550 pixels
    // at 300 printed at 600 per inch become 5100 dots.
    plane.width = static_cast<int>(int64_t(width) * plane.dye.xRes / config.inputXRes);
    plane.rows = height * rowsPerInputRow_;
    // Rounded up to whole bytes: 5100 dots take (5100 + 7) / 8 = 638 bytes.
    plane.rowBytes = (size_t(plane.width) + 7) / 8;
    plane.bits.assign(plane.rowBytes * plane.rows, 0);
    // Kernels write whole groups of eight samples past the last dot.
    bufferData_[d].assign((size_t(plane.width) + 63) / 8 + 8, 0);
    // The library writes through this pointer, so bufferData_ must not be resized while the page
    // is open.
    buffers_[d].data = bufferData_[d].data();
  }
  raster_ = OutputRaster{};
  // Points into job_, which therefore has to keep its dyes until the page is closed.
  raster_.dyes = job_.dyes.data();
  raster_.buffers = buffers_.data();
  raster_.dyeCount = static_cast<uint16_t>(job_.dyes.size());
  raster_.rowResolution = rowResolution;
  row_.assign(size_t(width) * 3, 255);
  return true;
}

bool PageHost::FlushWhite() {
  if (!pendingWhite_) return true;
  const int32_t status = NxSkipWhiteSpace(world_, static_cast<uint32_t>(pendingWhite_));
  if (status != NX_OK) return Fail("NxSkipWhiteSpace failed", status);
  // The skipped rows produce no output callbacks, so the output position moves here; the planes
  // were zeroed in Begin and already read as white there.
  outputRow_ += pendingWhite_ * rowsPerInputRow_;
  pendingWhite_ = 0;
  return true;
}

bool PageHost::Row(const uint8_t* rgb) {
  // Also the way out after a failure: Release closed the page, and the first error is kept.
  if (!pageOpen_) {
    if (error_.empty()) error_ = "a row arrived outside a page";
    return false;
  }
  if (rowsGiven_ >= height_) {
    error_ = "more rows than the page's " + std::to_string(height_);
    return false;
  }
  ++rowsGiven_;
  const size_t bytes = size_t(width_) * 3;
  // Only pure 255 counts as white. Runs of such rows are gathered and skipped in one call when the
  // next inked row arrives.
  if (std::all_of(rgb, rgb + bytes, [](uint8_t v) { return v == 255; })) {
    ++pendingWhite_;
    return true;
  }
  // The skip must come before the conversion, or the inked row would land too high on the page.
  if (!FlushWhite()) return false;
  std::memcpy(row_.data(), rgb, bytes);
  rowTaken_ = false;
  // A band of one row; passing this as context is how the static callbacks find their host.
  const int32_t status = NxHalfToneBand(world_, 1, this);
  if (status != NX_OK || failure_) return Fail(error_.empty() ? "NxHalfToneBand failed" : error_, status ? status : failure_);
  // A success without a fetched row would lose that row silently, so it counts as a failure.
  if (!rowTaken_) return Fail("the library took no input row", NX_ERR_FAILED);
  return true;
}

bool PageHost::End() {
  // False as well after a failed Row, whose error stays in place.
  if (!pageOpen_) return false;
  // The rest of the page is white: nothing more to convert.
  pendingWhite_ = 0;
  pageOpen_ = false;
  int32_t status = NxEndPage(world_);
  jobOpen_ = false;  // NxEndJob below, whatever the page's status
  const int32_t ended = NxEndJob(world_);
  // The World is gone after this, so the pointers are cleared to keep Release from closing it
  // again.
  NxDeinitWorld(&handle_);
  world_ = nullptr;
  handle_ = nullptr;
  if (status != NX_OK || ended != NX_OK) {
    error_ = "closing the page failed (status " + std::to_string(status != NX_OK ? status : ended) + ")";
    return false;
  }
  return true;
}

int32_t PageHost::GetRgb24(RGB24Input* record, void* context) {
  PageHost* self = static_cast<PageHost*>(context);
  if (self->rowTaken_) {
    self->error_ = "the library asked for a second row in a band of one";
    return self->failure_ = NX_ERR_FAILED;
  }
  self->rowTaken_ = true;
  // All three colours share one interleaved plane, hence the step of 3 bytes between pixels.
  InputPlane& plane = record->planes[0];
  plane.data = self->row_.data();
  plane.width = static_cast<uint16_t>(self->width_);
  plane.first = 0;
  plane.count = static_cast<uint16_t>(self->width_);
  plane.stride = 3;
  return NX_OK;
}

int32_t PageHost::GetOutputRaster(OutputRaster** raster, void* context) {
  *raster = &static_cast<PageHost*>(context)->raster_;
  // The same record is lent for each row; PutOutputRaster checks that it comes back.
  return NX_OK;
}

int32_t PageHost::PutOutputRaster(OutputRaster* raster, void* context) {
  PageHost* self = static_cast<PageHost*>(context);
  if (raster != &self->raster_) {
    self->error_ = "the library handed back a row it was not given";
    return self->failure_ = NX_ERR_FAILED;
  }
  // Counted once per delivered row and shared by all dyes.
  const int row = self->outputRow_++;
  for (size_t d = 0; d < self->planes_.size(); ++d) {
    OutputBuffer& buffer = self->buffers_[d];
    std::vector<uint8_t>& data = self->bufferData_[d];
    DyePlane& plane = self->planes_[d];
    // The extent the library reports is checked before anything is copied.
    if (size_t(buffer.offset) + buffer.count > data.size()) {
      self->error_ = "the library reported bytes outside its row buffer";
      return self->failure_ = NX_ERR_FAILED;
    }
    // Rows beyond the page are dropped, but their buffers are still cleared below.
    if (row < plane.rows) {
      uint8_t* out = &plane.bits[size_t(row) * plane.rowBytes];
      // With 5100 dots in 638 bytes, 5104 - 5100 = 4 bits are spare and the last byte is masked
      // with 0xF0.
      std::memcpy(out, data.data(), plane.rowBytes);
      // Dots past the page's last one are the kernels' padding, not ink.
      if (const int spare = int(plane.rowBytes * 8) - plane.width)
        out[plane.rowBytes - 1] &= static_cast<uint8_t>(0xFF << spare);
    }
    std::fill(data.begin(), data.end(), 0);  // handed over zeroed next time
    buffer.offset = buffer.count = 0;
  }
  return NX_OK;
}

}  // namespace app
