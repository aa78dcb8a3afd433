// The shared test host: a C++ implementation of the host callback block over
// in-memory input rows of every input format.  It hands out zeroed output
// rows whose buffers are exactly as long as the configured row needs, checks
// every row handed back (bits only inside the byte range the library
// reported, nothing written past a buffer), captures every output row with
// its buffer offsets and counts, and can answer QueryRelease and fail any
// callback at a chosen call.  Job runs a whole job through the exports.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarvisk.h"

namespace testhost {

// ---- Input rows -------------------------------------------------------------

// One plane of an input row: its bytes and the record fields the host declares.
struct PlaneRow {
  std::vector<uint8_t> bytes;  // stride bytes per sample
  uint16_t width = 0;
  uint16_t first = 0;
  uint16_t count = 0;
  int32_t stride = 1;
  bool nullData = false;  // hand over a null data pointer
};

// One input row: 1 plane (RGB 24, RGB Index 8), 3 (RGB Chunky Row) or 4 (KCMY).
struct InputRow {
  std::vector<PlaneRow> planes;
};

// A plane whose declared span covers every nonzero sample (first/count from
// the data; a plane of zeros declares count 0).
PlaneRow ContonePlane(std::vector<uint8_t> samples);
// K, C, M, Y planes; the black plane may be wider (K x-ratio samples per
// colour sample).
InputRow KcmyRow(std::vector<uint8_t> k, std::vector<uint8_t> c, std::vector<uint8_t> m, std::vector<uint8_t> y);
// A blank KCMY row: all counts 0, widths as given.
InputRow BlankKcmyRow(uint16_t colorWidth, uint16_t blackWidth);
// Interleaved R, G, B samples (3 bytes each), declaring first/count.
InputRow Rgb24Row(std::vector<uint8_t> rgb, uint16_t first, uint16_t count);
// Three planes of one byte per sample, in the order R, G, B.
InputRow ChunkyRow(std::vector<uint8_t> r, std::vector<uint8_t> g, std::vector<uint8_t> b, uint16_t first,
                   uint16_t count);
// Palette indices.
InputRow Index8Row(std::vector<uint8_t> indices, uint16_t first, uint16_t count);

// ---- Configurations ------------------------------------------------------------

DyeDescriptor Dye(int32_t kind, uint16_t levels, uint16_t xRes, uint16_t yRes);
// A dye set of 1, 4 or 6 dyes in the order K, C, M, (light C, light M,) Y:
// black at its levels and resolution, every colour dye at the colours'.
std::vector<DyeDescriptor> DyeSet(int count, uint16_t kLevels, uint16_t kX, uint16_t kY, uint16_t cLevels, uint16_t cX,
                                  uint16_t cY);

// A configuration and its dyes (the record points into `dyes`; copy with care:
// Record() re-points it).
struct JobSetup {
  Configuration config{};
  std::vector<DyeDescriptor> dyes;
  Configuration* Record();  // config with `dyes` pointing at this JobSetup's dyes
};
// The earlier name (inside a TEST body gtest's own Setup member hides it).
using Setup = JobSetup;
JobSetup MakeSetup(int32_t product, int32_t media, int32_t quality, int32_t inputFormat, uint16_t inputRes,
                   uint16_t maxInputWidth, std::vector<DyeDescriptor> dyes);

// ---- Output rows -----------------------------------------------------------------

// Callback slots, in HTCB order.
enum class Slot : int {
  QueryRelease = 0,
  GetKCMYInput,
  GetRGBChunkyRowInput,
  ReservedSlot3,
  GetRGB24Input,
  ReservedSlot5,
  GetRGBIndex8Input,
  GetOutputRaster,
  PutOutputRaster,
  SaveWorld,
  RestoreWorld,
  GetPaletteEntry,
  Count
};
constexpr int kSlotCount = static_cast<int>(Slot::Count);

// offset and count as the host hands them over; a row that plane setup never
// saw keeps them.
constexpr uint16_t kUntouched = 0xA5A5;

struct CapturedBuffer {
  std::vector<uint8_t> bytes;  // the whole row buffer
  uint16_t offset = kUntouched;
  uint16_t count = kUntouched;
};
struct CapturedRow {
  std::vector<CapturedBuffer> buffers;  // in the order the record lists them
};

// What the host hands out for every output row.
struct OutputLayout {
  std::vector<DyeDescriptor> dyes;
  uint16_t rowResolution = 0;
  std::vector<uint32_t> bufferBytes;  // one entry per OutputBuffer
  uint16_t dyeCount = 0;              // the record's dye count (normally dyes.size())
};
// One buffer per dye, a second one for more than two levels or doubled rows,
// a third one for eight levels; each as long as the dye's output row
// (maxInputWidth x xRes / inputXRes dots, in bytes).  The row resolution is
// the black dye's vertical resolution for one dye, the colour dyes' otherwise.
OutputLayout LayoutFor(const Configuration& config);

class Host {
 public:
  Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const HTCB& Callbacks() const { return htcb_; }
  void* Context() { return this; }

  // Input rows are handed out in order.
  std::vector<InputRow> rows;
  size_t nextRow = 0;
  std::array<int32_t, 256> palette{};  // GetPaletteEntry answers

  OutputLayout layout;

  // QueryRelease answers: `release(call)` when set, else `releaseAnswer`.
  int32_t releaseAnswer = 0;
  std::function<int32_t(uint32_t call)> release;
  // The call-th call (1-based) of a slot answers `status` instead.
  void FailAt(Slot slot, uint32_t call, int32_t status);
  // The call-th GetOutputRaster answers 0 but hands out no record.
  uint32_t nullRasterAt = 0;

  // Pre-allocate storage for this many more output rows, so that the host
  // itself allocates nothing during a band.
  void Reserve(size_t outputRows);

  uint32_t Calls(Slot slot) const { return calls_[static_cast<int>(slot)]; }
  std::vector<CapturedRow> output;    // every row handed back, in order
  std::vector<std::string> problems;  // what the host found wrong (empty: nothing)
  // Status of every export the Job ran, in order.
  std::vector<int32_t> statuses;

 private:
  friend struct Trampolines;
  bool Fails(Slot slot, int32_t* status);
  int32_t FillPlanes(InputPlane* planes, size_t planeCount);
  int32_t HandOut(OutputRaster** rasterOut);
  int32_t TakeBack(OutputRaster* raster);
  void Problem(std::string what);

  HTCB htcb_{};
  std::array<uint32_t, kSlotCount> calls_{};
  struct Failure {
    Slot slot;
    uint32_t call;
    int32_t status;
  };
  std::vector<Failure> failures_;

  // The one output row out at a time.
  OutputRaster raster_{};
  std::vector<DyeDescriptor> rasterDyes_;
  std::vector<OutputBuffer> rasterBuffers_;
  std::vector<std::vector<uint8_t>> storage_;  // buffer bytes followed by guard bytes
  bool rasterOut_ = false;
  std::vector<CapturedRow> pool_;
};

// Guard bytes after every output buffer; they must stay zero.
constexpr size_t kGuardBytes = 32;

// ---- Jobs ----------------------------------------------------------------------

// A job through the exports: NxInitWorld and NxSetHTCB on construction,
// NxEndJob (when a job is open) and NxDeinitWorld on destruction.  Every
// status is appended to host.statuses.
class Job {
 public:
  explicit Job(Host& host);
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // NxSetConfiguration; on success the host's layout follows the configuration.
  int32_t Configure(JobSetup& setup);
  int32_t StartJob();
  int32_t StartPage();
  int32_t Band(uint32_t rows);
  int32_t Skip(uint32_t rows);
  int32_t EndPage();
  int32_t EndJob();

  World* world() const { return world_; }
  int32_t initStatus() const { return init_; }

 private:
  int32_t Record(int32_t status);
  Host& host_;
  WorldHandle handle_ = nullptr;
  World* world_ = nullptr;
  int32_t init_ = 0;
  bool jobOpen_ = false;
};

// One step of a page: a band of n input rows or n skipped rows.
struct Step {
  enum Kind { Band, Skip } kind;
  uint32_t rows;
};
using Page = std::vector<Step>;

// Run a whole job: configure, start the job, every page with its steps, end
// the job.  Returns the first failing status (0 when every export succeeded).
int32_t RunJob(Host& host, JobSetup& setup, const std::vector<Page>& pages);

}  // namespace testhost
