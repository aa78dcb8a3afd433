#include "page_driver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tarvisk_driver {

namespace {

using Clock = std::chrono::steady_clock;

// Where a dye's rows sit among the output record's buffers.
struct DyeBuffers {
  int first = 0;  // index of its first buffer
  int count = 1;  // bit planes, or 2 single-plane rows when doubled
  bool doubled = false;
};

}  // namespace

struct PageDriver::State {
  PageSetup setup;
  Configuration config{};
  PageLayout layout;
  WorldHandle handle = nullptr;
  World* world = nullptr;
  bool open = false;  // the library's page is open
  std::string error;
  double librarySeconds = 0;

  // Input rows in the configured input format, two band buffers used in turn.
  size_t inputRowBytes = 0;  // RGB24: 3 x width; KCMY: (kRatio + 3) x width
  unsigned kRatio = 1;       // black samples per colour sample (KCMY input)
  std::vector<uint8_t> band[2];
  int bandIndex = 0;            // the buffer being filled
  unsigned pending = 0;         // rows gathered in band[bandIndex]
  bool pendingAllWhite = true;  // every gathered row is white (the band may still be skipped)
  unsigned whiteRun = 0;        // white rows counted (not stored) once a run is known to be skipped
  unsigned served = 0;          // rows of the band already handed to the library
  unsigned rowsGiven = 0;

  // Output rows.
  OutputRaster raster{};
  std::vector<OutputBuffer> buffers;
  std::vector<std::vector<uint8_t>> bufferData;
  std::vector<DyeBuffers> dyeBuffers;
  std::vector<uint8_t> zero;  // a blank row for rows the library skipped
  unsigned rowsPerInputRow = 1;
  unsigned outputRow = 0;  // output row records handed back (or skipped)
  DeviceWriter* writer = nullptr;
  bool writerFailed = false;

  uint8_t* RowAt(int buffer, unsigned i) { return band[buffer].data() + size_t(i) * inputRowBytes; }
  bool Fail(std::string why) {
    if (error.empty()) error = std::move(why);
    return false;
  }
  bool WriterFailed() {
    writerFailed = true;
    const std::string why = writer->Error();
    return Fail(why.empty() ? "the device writer failed" : why);
  }
};

namespace {

using State = PageDriver::State;

State* StateOf(void* context) { return static_cast<State*>(context); }

// The next gathered row of the band being halftoned.
const uint8_t* NextInputRow(State* s) {
  if (s->served >= s->pending) {
    s->Fail("the library asked for more rows than the band has");
    return nullptr;
  }
  return s->RowAt(s->bandIndex, s->served++);
}

void FillPlane(InputPlane& plane, const uint8_t* data, unsigned width, int stride) {
  plane.data = data;
  plane.width = uint16_t(width);
  plane.first = 0;
  plane.count = uint16_t(width);
  plane.stride = stride;
}

int32_t GetRgb24(RGB24Input* record, void* context) {
  State* s = StateOf(context);
  const uint8_t* row = NextInputRow(s);
  if (!row) return NX_ERR_FAILED;
  FillPlane(record->planes[0], row, s->setup.width, 3);
  return NX_OK;
}

int32_t GetKcmy(KCMYInput* record, void* context) {
  State* s = StateOf(context);
  const uint8_t* row = NextInputRow(s);
  if (!row) return NX_ERR_FAILED;
  const unsigned width = s->setup.width;
  for (int c = 0; c < 4; ++c) {
    const unsigned w = c == 0 ? width * s->kRatio : width;
    const uint8_t* plane = c == 0 ? row : row + size_t(width) * (s->kRatio + c - 1);
    InputPlane& p = record->planes[c];
    FillPlane(p, plane, w, 1);
    // The library trusts first and count of KCMY rows: give the inked extent.
    unsigned first = 0, last = w;
    while (first < w && plane[first] == 0) ++first;
    while (last > first && plane[last - 1] == 0) --last;
    p.first = uint16_t(first < w ? first : 0);
    p.count = uint16_t(last - first);
  }
  return NX_OK;
}

int32_t GetOutputRaster(OutputRaster** raster, void* context) {
  *raster = &StateOf(context)->raster;
  return NX_OK;
}

// Clears the bits past the last dot, which the library may set when a row's
// span ends inside a group of eight samples.
void MaskTail(uint8_t* row, const DyePlane& plane) {
  if (plane.dots % 8) row[plane.rowBytes - 1] &= uint8_t(0xFF << (8 - plane.dots % 8));
}

int32_t PutOutputRaster(OutputRaster* raster, void* context) {
  State* s = StateOf(context);
  if (raster != &s->raster) return s->Fail("the library handed back a row the driver did not give out"), NX_ERR_FAILED;
  for (size_t d = 0; d < s->dyeBuffers.size(); ++d) {
    const DyeBuffers& db = s->dyeBuffers[d];
    const DyePlane& plane = s->layout.dyes[d];
    const uint8_t* planes[3] = {};
    for (int j = 0; j < db.count; ++j) {
      OutputBuffer& b = s->buffers[db.first + j];
      if (size_t(b.offset) + b.count > s->bufferData[db.first + j].size())
        return s->Fail("the library reported bytes outside its row buffer"), NX_ERR_FAILED;
      uint8_t* data = s->bufferData[db.first + j].data();
      MaskTail(data, plane);
      planes[j] = data;
    }
    if (db.doubled) {
      for (int j = 0; j < 2; ++j)
        if (!s->writer->Row(int(d), s->outputRow * 2 + j, &planes[j])) return s->WriterFailed(), NX_ERR_FAILED;
    } else if (!s->writer->Row(int(d), s->outputRow, planes)) {
      return s->WriterFailed(), NX_ERR_FAILED;
    }
    for (int j = 0; j < db.count; ++j) {
      std::fill(s->bufferData[db.first + j].begin(), s->bufferData[db.first + j].end(), 0);  // zeroed next time
      s->buffers[db.first + j].offset = s->buffers[db.first + j].count = 0;
    }
  }
  ++s->outputRow;
  return NX_OK;
}

int32_t QueryRelease(void*) { return 0; }

// The raster row in the library's input format: interleaved R, G, B, or
// the black plane followed by the cyan, magenta and yellow planes.
// Returns whether the row is white.
bool ConvertRow(const PageSetup& setup, unsigned kRatio, const uint8_t* in, uint8_t* out) {
  const unsigned width = setup.width;
  const int step = setup.bytesPerSample;
  // A 16-bit sample is in host byte order; its high byte is used.
  auto sample = [&](size_t i) -> uint8_t {
    if (step == 1) return in[i];
    uint16_t v;
    std::memcpy(&v, in + i * 2, 2);
    return uint8_t(v >> 8);
  };
  bool white = true;
  switch (setup.layout) {
    case RowLayout::Rgb:
      for (size_t i = 0; i < size_t(width) * 3; ++i) white &= (out[i] = sample(i)) == 255;
      break;
    case RowLayout::Gray:
    case RowLayout::Black:
      for (size_t x = 0; x < width; ++x) {
        const uint8_t v = setup.layout == RowLayout::Gray ? sample(x) : uint8_t(255 - sample(x));
        out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = v;
        white &= v == 255;
      }
      break;
    case RowLayout::Cmyk: {
      uint8_t* k = out;
      uint8_t* cmy = out + size_t(width) * kRatio;
      for (size_t x = 0; x < width; ++x) {
        const uint8_t black = sample(x * 4 + 3);
        for (unsigned r = 0; r < kRatio; ++r) k[x * kRatio + r] = black;
        for (int c = 0; c < 3; ++c) cmy[size_t(c) * width + x] = sample(x * 4 + c);
        white &= black == 0 && sample(x * 4) == 0 && sample(x * 4 + 1) == 0 && sample(x * 4 + 2) == 0;
      }
      break;
    }
  }
  return white;
}

template <typename F>
bool Timed(State* s, F call) {
  const auto t0 = Clock::now();
  const int32_t status = call();
  s->librarySeconds += std::chrono::duration<double>(Clock::now() - t0).count();
  if (status != NX_OK && s->error.empty()) s->error = "the library failed with status " + std::to_string(status);
  return status == NX_OK;
}

// Halftones the gathered rows as one band and switches to the other buffer.
bool FlushBand(State* s) {
  if (!s->pending) return true;
  s->served = 0;
  if (!Timed(s, [&] { return NxHalfToneBand(s->world, s->pending, s); })) return false;
  s->bandIndex ^= 1;
  s->pending = 0;
  s->pendingAllWhite = true;
  return true;
}

// Hands a white run to NxSkipWhiteSpace and gives the writer its blank rows.
bool FlushSkip(State* s) {
  if (!s->whiteRun) return true;
  if (!Timed(s, [&] { return NxSkipWhiteSpace(s->world, s->whiteRun); })) return false;
  const uint8_t* planes[3] = {s->zero.data(), s->zero.data(), s->zero.data()};
  for (unsigned r = 0; r < s->whiteRun * s->rowsPerInputRow; ++r, ++s->outputRow)
    for (size_t d = 0; d < s->dyeBuffers.size(); ++d)
      for (int j = 0; j < (s->dyeBuffers[d].doubled ? 2 : 1); ++j)
        if (!s->writer->Row(int(d), s->dyeBuffers[d].doubled ? s->outputRow * 2 + j : s->outputRow, planes))
          return s->WriterFailed();
  s->whiteRun = 0;
  return true;
}

// One converted row (already in band[bandIndex] at position pending when
// stored) enters the banding rule.
bool Advance(State* s, bool white) {
  constexpr unsigned kMaxSkip = 65535;
  if (s->whiteRun) {  // inside a run known to be skipped
    if (white) {
      if (++s->whiteRun == kMaxSkip) return FlushSkip(s);
      return true;
    }
    // The row, stored at the front of the buffer, starts a new band.
    if (!FlushSkip(s)) return false;
  }
  ++s->pending;
  s->pendingAllWhite &= white;
  if (s->pendingAllWhite && s->pending == PageDriver::kMinWhiteRun) {
    s->whiteRun = s->pending;  // the band starts with a long white run: skip it
    s->pending = 0;
    return true;
  }
  if (s->pending == PageDriver::kBandHeight) return FlushBand(s);
  return true;
}

}  // namespace

PageDriver::PageDriver(DeviceWriter& writer) : writer_(writer) {}
PageDriver::~PageDriver() { Abort(); }

bool PageDriver::Start(const PageSetup& setup, unsigned pageNumber) {
  Abort();
  state_ = std::make_unique<State>();
  State* s = state_.get();
  s->writer = &writer_;
  s->setup = setup;
  s->config = s->setup.Pointed();
  const Configuration& c = s->config;
  if (s->setup.dyes.empty()) return s->Fail("the page set-up has no dyes");

  // Output geometry: one output row per colour row (the black dye's with one dye).
  const DyeDescriptor* reference = &s->setup.dyes[0];
  for (const auto& d : s->setup.dyes)
    if (s->setup.dyes.size() > 1 && d.kind == NX_DYE_C_HIGH) reference = &d;
  if (!c.inputXRes || !c.inputYRes || reference->yRes < c.inputYRes)
    return s->Fail("the dyes print below the input resolution");
  s->rowsPerInputRow = reference->yRes / c.inputYRes;
  if (c.inputFormat == NX_INPUT_KCMY) {
    for (const auto& d : s->setup.dyes)
      if (d.kind != NX_DYE_K_HIGH && d.xRes != c.inputXRes)
        return s->Fail("CMYK rasters need the colour dyes at the raster's resolution");
    s->kRatio = std::max(1u, unsigned(s->setup.dyes[0].xRes / c.inputXRes));
    s->inputRowBytes = size_t(setup.width) * (s->kRatio + 3);
  } else if (c.inputFormat == NX_INPUT_RGB24) {
    s->inputRowBytes = size_t(setup.width) * 3;
  } else {
    return s->Fail("the page driver takes RGB or CMYK rasters only");
  }

  s->layout.number = pageNumber;
  s->layout.inputXRes = c.inputXRes;
  s->layout.inputYRes = c.inputYRes;
  int total = 0;
  size_t widest = 0;
  for (const auto& d : s->setup.dyes) {
    DyePlane plane;
    plane.dye = d;
    plane.dots = unsigned(uint64_t(setup.width) * d.xRes / c.inputXRes);
    DyeBuffers db;
    db.doubled = d.yRes > reference->yRes;
    plane.rows = setup.height * s->rowsPerInputRow * (db.doubled ? 2 : 1);
    plane.bitPlanes = d.levels > 7 ? 3 : d.levels > 2 ? 2 : 1;
    plane.rowBytes = (plane.dots + 7) / 8;
    if (db.doubled && plane.bitPlanes > 1) return s->Fail("a dye with doubled rows prints two levels only");
    db.count = db.doubled ? 2 : plane.bitPlanes;
    db.first = total;
    total += db.count;
    widest = std::max(widest, plane.rowBytes);
    s->layout.dyes.push_back(plane);
    s->dyeBuffers.push_back(db);
  }
  // The library's row buffers: room for a whole last group of 64 dots and a guard.
  s->buffers.assign(total, OutputBuffer{});
  s->bufferData.resize(total);
  for (size_t d = 0; d < s->dyeBuffers.size(); ++d)
    for (int j = 0; j < s->dyeBuffers[d].count; ++j) {
      auto& data = s->bufferData[s->dyeBuffers[d].first + j];
      data.assign((s->layout.dyes[d].dots + 63) / 8 + 8, 0);
      s->buffers[s->dyeBuffers[d].first + j].data = data.data();
    }
  s->zero.assign(widest, 0);
  s->raster.dyes = s->setup.dyes.data();
  s->raster.buffers = s->buffers.data();
  s->raster.dyeCount = uint16_t(s->setup.dyes.size());
  s->raster.rowResolution = reference->yRes;
  for (auto& b : s->band) b.assign(s->inputRowBytes * kBandHeight, 0);

  HTCB callbacks{};
  callbacks.QueryRelease = QueryRelease;
  callbacks.GetRGB24Input = GetRgb24;
  callbacks.GetKCMYInput = GetKcmy;
  callbacks.GetOutputRaster = GetOutputRaster;
  callbacks.PutOutputRaster = PutOutputRaster;
  int32_t status = NxInitWorld(&s->handle, &s->world);
  if (status == NX_OK) status = NxSetHTCB(s->world, &callbacks);
  if (status == NX_OK) status = NxSetConfiguration(s->world, &s->config);
  if (status != NX_OK) {
    NxRefusal why{};
    NxExplainConfiguration(&s->config, &why);
    return s->Fail("the library refuses the page set-up: " +
                   std::string(why.rule[0] ? why.rule : "status " + std::to_string(status)));
  }
  if (NxStartJob(s->world) != NX_OK || NxStartPage(s->world) != NX_OK)
    return s->Fail("the library cannot open the page");
  s->open = true;
  if (!writer_.StartPage(s->layout)) return s->WriterFailed();
  return true;
}

bool PageDriver::PutRow(const uint8_t* row) {
  State* s = state_.get();
  if (!s || !s->open) return false;
  if (!s->error.empty()) return false;
  if (s->rowsGiven >= s->setup.height) return s->Fail("more rows than the page has");
  ++s->rowsGiven;
  // A row inside a skipped run is only looked at; any other is stored.
  uint8_t* slot = s->RowAt(s->bandIndex, s->pending);
  const bool white = ConvertRow(s->setup, s->kRatio, row, slot);
  return Advance(s, white);
}

bool PageDriver::Finish() {
  State* s = state_.get();
  if (!s || !s->open || !s->error.empty()) return false;
  // Missing rows are white.
  std::vector<uint8_t> white(s->setup.bytesPerLine, 0);
  if (s->setup.layout != RowLayout::Cmyk && s->setup.layout != RowLayout::Black)
    std::fill(white.begin(), white.end(), 0xFF);
  while (s->rowsGiven < s->setup.height)
    if (!PutRow(white.data())) return false;
  if (!FlushSkip(s) || !FlushBand(s)) return false;
  if (!Timed(s, [&] { return NxEndPage(s->world); })) return false;
  s->open = false;
  const bool ok = writer_.EndPage();
  NxEndJob(s->world);
  NxDeinitWorld(&s->handle);
  s->handle = nullptr;
  s->world = nullptr;
  return ok || s->WriterFailed();
}

void PageDriver::Abort() {
  State* s = state_.get();
  if (!s || !s->handle) return;
  if (s->open) NxEndPage(s->world);
  NxEndJob(s->world);
  NxDeinitWorld(&s->handle);
  s->handle = nullptr;
  s->world = nullptr;
  s->open = false;
}

unsigned PageDriver::RowsGiven() const { return state_ ? state_->rowsGiven : 0; }
double PageDriver::LibrarySeconds() const { return state_ ? state_->librarySeconds : 0; }
const std::string& PageDriver::Error() const {
  static const std::string none;
  return state_ ? state_->error : none;
}

}  // namespace tarvisk_driver
