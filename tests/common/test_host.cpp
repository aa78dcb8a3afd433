/*
 * Plays the host's side of the library's callback interface and runs whole jobs against it. The
 * row and setup builders make the input; Host serves those rows through its callback table, lends
 * out zeroed output buffers and copies each one when it comes back, noting broken rules in
 * problems. Job wraps the library calls and logs their statuses in the Host, and RunJob strings
 * them together. Configure has to succeed before any band, because it sets the layout that sizes
 * the output buffers.
 */
#include "test_host.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace testhost {

namespace {
constexpr int32_t kOutOfRows = -7777;  // a host with no input row left
constexpr int32_t kNoInputDyeCalibration = -1;
}  // namespace

// ---- Input rows -------------------------------------------------------------

PlaneRow ContonePlane(std::vector<uint8_t> samples) {
  PlaneRow plane;
  plane.width = static_cast<uint16_t>(samples.size());
  auto nonzero = [](uint8_t v) { return v != 0; };
  auto first = std::find_if(samples.begin(), samples.end(), nonzero);
  if (first != samples.end()) {
    // base() of the reverse iterator points one past the last nonzero sample. {0, 0, 5, 0, 7, 0}
    // gives first 2 and count 3; zeros inside the span are counted.
    auto last = std::find_if(samples.rbegin(), samples.rend(), nonzero).base();
    plane.first = static_cast<uint16_t>(first - samples.begin());
    plane.count = static_cast<uint16_t>(last - first);
  }
  // Moving empties samples, so the width and the span have to be taken before this.
  plane.bytes = std::move(samples);
  return plane;
}

InputRow KcmyRow(std::vector<uint8_t> k, std::vector<uint8_t> c, std::vector<uint8_t> m, std::vector<uint8_t> y) {
  InputRow row;
  // The order K, C, M, Y matters: FillPlanes copies plane k of the row to plane k of the record.
  for (auto* samples : {&k, &c, &m, &y}) row.planes.push_back(ContonePlane(std::move(*samples)));
  return row;
}

InputRow BlankKcmyRow(uint16_t colorWidth, uint16_t blackWidth) {
  InputRow row;
  for (int k = 0; k < 4; ++k) {
    PlaneRow plane;
    plane.width = k == 0 ? blackWidth : colorWidth;
    plane.bytes.assign(plane.width, 0);
    row.planes.push_back(std::move(plane));
  }
  return row;
}

InputRow Rgb24Row(std::vector<uint8_t> rgb, uint16_t first, uint16_t count) {
  PlaneRow plane;
  // Width counts pixels, not bytes: 195 bytes are 65 pixels. Unlike in ContonePlane, the span is
  // the caller's and is not derived from the samples.
  plane.width = static_cast<uint16_t>(rgb.size() / 3);
  plane.first = first;
  plane.count = count;
  plane.stride = 3;
  plane.bytes = std::move(rgb);
  return InputRow{{std::move(plane)}};
}

InputRow ChunkyRow(std::vector<uint8_t> r, std::vector<uint8_t> g, std::vector<uint8_t> b, uint16_t first,
                   uint16_t count) {
  InputRow row;
  for (auto* samples : {&r, &g, &b}) {
    PlaneRow plane;
    plane.width = static_cast<uint16_t>(samples->size());
    plane.first = first;
    plane.count = count;
    plane.bytes = std::move(*samples);
    row.planes.push_back(std::move(plane));
  }
  return row;
}

InputRow Index8Row(std::vector<uint8_t> indices, uint16_t first, uint16_t count) {
  PlaneRow plane;
  plane.width = static_cast<uint16_t>(indices.size());
  plane.first = first;
  plane.count = count;
  plane.bytes = std::move(indices);
  return InputRow{{std::move(plane)}};
}

// ---- Configurations ------------------------------------------------------------

DyeDescriptor Dye(int32_t kind, uint16_t levels, uint16_t xRes, uint16_t yRes) {
  DyeDescriptor dye{};
  dye.kind = kind;
  dye.levels = levels;
  dye.xRes = xRes;
  dye.yRes = yRes;
  dye.dyeCalibration = kNoInputDyeCalibration;
  return dye;
}

std::vector<DyeDescriptor> DyeSet(int count, uint16_t kLevels, uint16_t kX, uint16_t kY, uint16_t cLevels, uint16_t cX,
                                  uint16_t cY) {
  std::vector<DyeDescriptor> dyes = {Dye(NX_DYE_K_HIGH, kLevels, kX, kY)};
  // A count of 1 gives black alone and 6 adds the two low dyes before yellow; any other count
  // gives the four dyes K, C, M, Y.
  if (count == 1) return dyes;
  dyes.push_back(Dye(NX_DYE_C_HIGH, cLevels, cX, cY));
  dyes.push_back(Dye(NX_DYE_M_HIGH, cLevels, cX, cY));
  if (count == 6) {
    dyes.push_back(Dye(NX_DYE_C_LOW, cLevels, cX, cY));
    dyes.push_back(Dye(NX_DYE_M_LOW, cLevels, cX, cY));
  }
  dyes.push_back(Dye(NX_DYE_Y_HIGH, cLevels, cX, cY));
  return dyes;
}

// Points the configuration at this object's own dyes again. A copied setup, or one whose dyes
// vector has grown, would otherwise still hold the old address, so Job::Configure calls this each
// time.
Configuration* JobSetup::Record() {
  config.dyes = dyes.data();
  config.dyeCount = static_cast<uint16_t>(dyes.size());
  return &config;
}

JobSetup MakeSetup(int32_t product, int32_t media, int32_t quality, int32_t inputFormat, uint16_t inputRes,
                   uint16_t maxInputWidth, std::vector<DyeDescriptor> dyes) {
  JobSetup setup;
  setup.dyes = std::move(dyes);
  Configuration& c = setup.config;
  c.inputFormat = inputFormat;
  c.inputXRes = inputRes;
  c.inputYRes = inputRes;
  c.maxInputWidth = maxInputWidth;
  c.halftoning = NX_HALFTONING_AUTO;
  c.mediaType = media;
  c.productType = product;
  c.printQuality = quality;
  setup.Record();
  return setup;
}

// Works out the output buffers the host must supply for a configuration. The dyes are copied, so
// the layout does not depend on the setup afterwards.
OutputLayout LayoutFor(const Configuration& config) {
  OutputLayout layout;
  layout.dyes.assign(config.dyes, config.dyes + config.dyeCount);
  layout.dyeCount = config.dyeCount;
  layout.rowResolution = layout.dyes.empty() ? 0 : layout.dyes[0].yRes;
  if (layout.dyes.size() > 1) {
    // With several dyes the high cyan sets the row resolution, so a black dye of higher yRes
    // counts as having extra rows below.
    for (const DyeDescriptor& d : layout.dyes)
      if (d.kind == NX_DYE_C_HIGH) layout.rowResolution = d.yRes;
  }
  for (const DyeDescriptor& d : layout.dyes) {
    // The width is scaled to the dye's resolution and rounded up to whole bytes: 2550 pixels at
    // 300 dpi make 5100 dots at 600 dpi, or 638 bytes. The max avoids a division by zero.
    const uint32_t dots = uint32_t{config.maxInputWidth} * d.xRes / std::max<uint32_t>(config.inputXRes, 1);
    const uint32_t bytes = (dots + 7) / 8;
    int buffers = 1;
    // Two levels at the row resolution take one buffer. More levels or a higher yRes add one,
    // however many of the two apply, and 8 levels add another, for three in all.
    if (d.levels > 2 || d.yRes > layout.rowResolution) ++buffers;
    if (d.levels == 8) ++buffers;
    for (int k = 0; k < buffers; ++k) layout.bufferBytes.push_back(bytes);
  }
  return layout;
}

// ---- Host ----------------------------------------------------------------------

struct Trampolines {
  static Host* Of(void* context) { return static_cast<Host*>(context); }

  static int32_t QueryRelease(void* context) {
    Host* host = Of(context);
    int32_t status;
    // Fails counts the call as well as testing it, so each callback must go through it exactly
    // once.
    if (host->Fails(Slot::QueryRelease, &status)) return status;
    return host->release ? host->release(host->Calls(Slot::QueryRelease)) : host->releaseAnswer;
  }
  // One body serves the three input formats. The slot keeps their call counts apart, and the size
  // of the record's own array tells how many planes to fill.
  template <Slot kSlot, class Record>
  static int32_t GetInput(Record* record, void* context) {
    Host* host = Of(context);
    int32_t status;
    if (host->Fails(kSlot, &status)) return status;
    return host->FillPlanes(record->planes, sizeof(record->planes) / sizeof(record->planes[0]));
  }
  static int32_t Reserved(void* context) {
    Of(context)->Problem("a reserved slot was called");
    return 0;
  }
  static int32_t GetOutputRaster(OutputRaster** rasterOut, void* context) {
    Host* host = Of(context);
    int32_t status;
    if (host->Fails(Slot::GetOutputRaster, &status)) return status;
    return host->HandOut(rasterOut);
  }
  static int32_t PutOutputRaster(OutputRaster* raster, void* context) {
    Host* host = Of(context);
    int32_t status;
    // The row is taken back before a planned failure is looked up, so it is captured and no longer
    // counts as lent out even when the library is told that the call failed.
    const int32_t result = host->TakeBack(raster);
    if (host->Fails(Slot::PutOutputRaster, &status)) return status;
    return result;
  }
  static int32_t SaveWorld(World*, uint32_t, void* context) {
    int32_t status = 0;
    Of(context)->Fails(Slot::SaveWorld, &status);
    return status;
  }
  static int32_t RestoreWorld(World*, uint32_t, void* context) {
    int32_t status = 0;
    Of(context)->Fails(Slot::RestoreWorld, &status);
    return status;
  }
  static int32_t GetPaletteEntry(uint16_t index, void* context) {
    Host* host = Of(context);
    int32_t status;
    if (host->Fails(Slot::GetPaletteEntry, &status)) return status;
    return host->palette[index & 0xFF];
  }
};

Host::Host() {
  htcb_.QueryRelease = &Trampolines::QueryRelease;
  htcb_.GetKCMYInput = &Trampolines::GetInput<Slot::GetKCMYInput, KCMYInput>;
  htcb_.GetRGBChunkyRowInput = &Trampolines::GetInput<Slot::GetRGBChunkyRowInput, RGBChunkyRowInput>;
  // Reserved slots get a real function, so a call to one is recorded as a problem.
  htcb_.ReservedSlot3 = &Trampolines::Reserved;
  htcb_.GetRGB24Input = &Trampolines::GetInput<Slot::GetRGB24Input, RGB24Input>;
  htcb_.ReservedSlot5 = &Trampolines::Reserved;
  htcb_.GetRGBIndex8Input = &Trampolines::GetInput<Slot::GetRGBIndex8Input, RGBIndex8Input>;
  htcb_.GetOutputRaster = &Trampolines::GetOutputRaster;
  htcb_.PutOutputRaster = &Trampolines::PutOutputRaster;
  htcb_.SaveWorld = &Trampolines::SaveWorld;
  htcb_.RestoreWorld = &Trampolines::RestoreWorld;
  htcb_.GetPaletteEntry = &Trampolines::GetPaletteEntry;
}

void Host::FailAt(Slot slot, uint32_t call, int32_t status) { failures_.push_back({slot, call, status}); }

// Calls are numbered from 1 within each slot. The status is written only on a match, so callers
// that start it at 0 can return it either way.
bool Host::Fails(Slot slot, int32_t* status) {
  const uint32_t call = ++calls_[static_cast<int>(slot)];
  for (const Failure& f : failures_) {
    if (f.slot == slot && f.call == call) {
      *status = f.status;
      return true;
    }
  }
  return false;
}

void Host::Problem(std::string what) { problems.push_back(std::move(what)); }

int32_t Host::FillPlanes(InputPlane* planes, size_t planeCount) {
  if (nextRow >= rows.size()) {
    Problem("an input row was asked for after the last one");
    return kOutOfRows;
  }
  // The position moves on by one row per successful request. A planned failure returns before this
  // point and uses up no row.
  const InputRow& row = rows[nextRow++];
  for (size_t k = 0; k < planeCount; ++k) {
    InputPlane& p = planes[k];
    // Clearing first means that planes the row does not have reach the library with a null pointer
    // and zero width.
    std::memset(&p, 0, sizeof p);
    if (k >= row.planes.size()) continue;
    const PlaneRow& source = row.planes[k];
    // The library gets a pointer into rows itself, so the row must not be changed or moved while
    // it is being read. nullData keeps the stated width but passes no samples.
    p.data = source.nullData ? nullptr : source.bytes.data();
    p.width = source.width;
    p.first = source.first;
    p.count = source.count;
    p.stride = source.stride;
  }
  return 0;
}

// Sets memory aside for the given number of rows, so that HandOut and TakeBack can reuse it. It
// reads layout, so it belongs after a successful Configure.
void Host::Reserve(size_t outputRows) {
  output.reserve(output.size() + outputRows);
  pool_.reserve(pool_.size() + outputRows);
  for (size_t r = 0; r < outputRows; ++r) {
    CapturedRow row;
    for (uint32_t bytes : layout.bufferBytes) {
      CapturedBuffer buffer;
      buffer.bytes.reserve(bytes);
      row.buffers.push_back(std::move(buffer));
    }
    pool_.push_back(std::move(row));
  }
  // The record of the first row too.
  rasterDyes_.reserve(layout.dyes.size());
  rasterBuffers_.reserve(layout.bufferBytes.size());
  storage_.resize(std::max(storage_.size(), layout.bufferBytes.size()));
  for (size_t i = 0; i < layout.bufferBytes.size(); ++i) storage_[i].reserve(layout.bufferBytes[i] + kGuardBytes);
}

int32_t Host::HandOut(OutputRaster** rasterOut) {
  if (rasterOut_) Problem("an output row was asked for before the previous one was handed back");
  // Fails has already counted this call, so nullRasterAt is compared with a number that starts at
  // 1. At that call the library gets status 0 together with a null raster.
  const uint32_t call = Calls(Slot::GetOutputRaster);
  rasterDyes_.assign(layout.dyes.begin(), layout.dyes.end());
  const size_t buffers = layout.bufferBytes.size();
  rasterBuffers_.resize(buffers);
  if (storage_.size() < buffers) storage_.resize(buffers);
  for (size_t i = 0; i < buffers; ++i) {
    std::vector<uint8_t>& bytes = storage_[i];
    // Every row starts from zeros, guard bytes included. TakeBack relies on this: a nonzero byte
    // can only have been written since.
    bytes.assign(layout.bufferBytes[i] + kGuardBytes, 0);
    OutputBuffer& b = rasterBuffers_[i];
    std::memset(&b, 0, sizeof b);
    b.data = bytes.data();
    // The marker in both fields lets TakeBack tell a range that was never set from one the library
    // reported.
    b.offset = kUntouched;
    b.count = kUntouched;
  }
  raster_ = OutputRaster{};
  raster_.dyes = rasterDyes_.data();
  raster_.buffers = rasterBuffers_.data();
  raster_.dyeCount = layout.dyeCount;
  raster_.rowResolution = layout.rowResolution;
  rasterOut_ = true;
  *rasterOut = call == nullRasterAt ? nullptr : &raster_;
  return 0;
}

int32_t Host::TakeBack(OutputRaster* raster) {
  if (raster != &raster_) Problem("a row was handed back that the host did not hand out");
  if (!rasterOut_) Problem("a row was handed back twice");
  rasterOut_ = false;
  CapturedRow row;
  // A row from the pool already has room for its bytes; once the pool is empty, new rows are
  // allocated as needed.
  if (!pool_.empty()) {
    row = std::move(pool_.back());
    pool_.pop_back();
  }
  const size_t buffers = layout.bufferBytes.size();
  row.buffers.resize(buffers);
  for (size_t i = 0; i < buffers; ++i) {
    const uint32_t size = layout.bufferBytes[i];
    const std::vector<uint8_t>& bytes = storage_[i];
    const OutputBuffer& b = rasterBuffers_[i];
    CapturedBuffer& c = row.buffers[i];
    c.bytes.assign(bytes.begin(), bytes.begin() + size);
    c.offset = b.offset;
    c.count = b.count;
    if (std::any_of(bytes.begin() + size, bytes.end(), [](uint8_t v) { return v != 0; }))
      Problem("buffer " + std::to_string(i) + ": bytes written past its end");
    uint32_t from = 0, to = 0;  // the range the library reported
    // If neither field was set the range stays empty, and any ink in the buffer is then a problem.
    // Offset 8 with count 16 covers bytes 8 to 23.
    if (!(b.offset == kUntouched && b.count == kUntouched)) {
      from = b.offset;
      to = uint32_t{b.offset} + b.count;
      if (to > size)
        Problem("buffer " + std::to_string(i) + ": reported range " + std::to_string(from) + "+" +
                std::to_string(b.count) + " runs past its " + std::to_string(size) + " bytes");
    }
    for (uint32_t k = 0; k < size; ++k) {
      if (bytes[k] != 0 && (k < from || k >= to)) {
        Problem("buffer " + std::to_string(i) + ": bits at byte " + std::to_string(k) + " outside the reported range");
        // One message per buffer is enough; without the break each stray byte would add its own.
        break;
      }
    }
  }
  output.push_back(std::move(row));
  return 0;
}

// ---- Jobs ----------------------------------------------------------------------

Job::Job(Host& host) : host_(host) {
  init_ = Record(NxInitWorld(&handle_, &world_));
  // Without a world there is nothing to attach callbacks to, so a failed init ends here and RunJob
  // reads it from initStatus.
  if (init_ == 0) Record(NxSetHTCB(world_, &host_.Callbacks()));
}

Job::~Job() {
  // An open job is ended before the world is released. This still logs a status, so the Host must
  // outlive the Job.
  if (jobOpen_) EndJob();
  if (handle_) NxDeinitWorld(&handle_);
}

int32_t Job::Record(int32_t status) {
  host_.statuses.push_back(status);
  return status;
}

int32_t Job::Configure(JobSetup& setup) {
  Configuration* record = setup.Record();
  const int32_t status = Record(NxSetConfiguration(world_, record));
  // The layout follows only an accepted configuration; after a refusal the previous one stays in
  // force.
  if (status == 0) host_.layout = LayoutFor(*record);
  return status;
}

int32_t Job::StartJob() {
  const int32_t status = Record(NxStartJob(world_));
  if (status == 0) jobOpen_ = true;
  return status;
}
int32_t Job::StartPage() { return Record(NxStartPage(world_)); }
int32_t Job::Band(uint32_t rows) { return Record(NxHalfToneBand(world_, rows, host_.Context())); }
int32_t Job::Skip(uint32_t rows) { return Record(NxSkipWhiteSpace(world_, rows)); }
int32_t Job::EndPage() { return Record(NxEndPage(world_)); }
int32_t Job::EndJob() {
  // Cleared before the call, so that the destructor does not end the job a second time when
  // NxEndJob fails.
  jobOpen_ = false;
  return Record(NxEndJob(world_));
}

int32_t RunJob(Host& host, JobSetup& setup, const std::vector<Page>& pages) {
  Job job(host);
  int32_t first = job.initStatus();
  auto keep = [&first](int32_t status) {
    // Only the first negative status is kept; later ones can still be found in host.statuses.
    if (first == 0 && status < 0) first = status;
    return status;
  };
  if (first != 0) return first;
  if (keep(job.Configure(setup)) != 0) return first;
  if (keep(job.StartJob()) != 0) return first;
  for (const Page& page : pages) {
    // A page that does not start gets no steps and no EndPage, but the job is still ended below.
    if (keep(job.StartPage()) != 0) break;
    // A failing band or skip does not stop the page: the remaining steps and EndPage still run,
    // and their statuses are logged.
    for (const Step& step : page) {
      if (step.kind == Step::Band)
        keep(job.Band(step.rows));
      else
        keep(job.Skip(step.rows));
    }
    keep(job.EndPage());
  }
  keep(job.EndJob());
  return first;
}

}  // namespace testhost
