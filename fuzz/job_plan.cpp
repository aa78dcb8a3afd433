// The job decoder and the checking host of fuzz_job (see job_plan.h).
#include "job_plan.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace jobplan {

namespace {

// ---- Decoding ------------------------------------------------------------------

constexpr uint8_t kRareFrom = 0xF0;

// Hands out the input front to back. Past the end each read gives 0 rather than failing, so an
// input of any length, even empty, decodes to a complete plan.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Low byte first: 0x34 then 0x12 gives 0x1234. The two reads sit in separate statements so that
  // their order is fixed; inside one expression the compiler could swap them.
  uint16_t U16() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  bool Done() const { return at_ >= size_; }
  // -2..2, byte 0 giving 0.
  int32_t Signed() { return (Byte() + 2) % 5 - 2; }
  // -2..2 from bytes 0xF0 and up, 0 from the rest: the colour adjustment
  // rebuilds the colour table three times per configuration, so it is chosen
  // rarely unless a seed asks for it.
  int32_t RareSigned() {
    // 0xF0 gives -2, 0xF1 gives -1 and 0xF4 gives 2, then the cycle repeats. 0xF2, 0xF7 and 0xFC
    // land on 0, like the bytes below 0xF0.
    const uint8_t b = Byte();
    return b >= kRareFrom ? (b - kRareFrom) % 5 - 2 : 0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

constexpr int32_t kProducts[] = {7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 20, 21, 22};
// Input formats: the common ones first, the two without a row callback last.
constexpr int32_t kFormats[] = {NX_INPUT_RGB24, NX_INPUT_RGB_CHUNKY_ROW, NX_INPUT_RGB_INDEX8, NX_INPUT_KCMY,
                                NX_INPUT_RGB24, NX_INPUT_RGB_INDEX8,     NX_INPUT_RGB32,      NX_INPUT_BGR24};
// Indexed by three bits, so it must keep eight entries. Index 7 gives a resolution of 0, which is
// why Fill and RowBytes test inputXRes before they divide by it.
constexpr uint16_t kInputResolutions[] = {300, 150, 600, 360, 200, 100, 720, 0};
// Dye counts: the three that exist, then refused ones.
constexpr int kDyeCounts[] = {1, 4, 6, 4, 6, 1, 3, 0};
// This table and kMultiples are also indexed by three bits without a range check, so neither may
// drop below eight entries.
constexpr uint16_t kLevels[] = {2, 4, 8, 3, 2, 4, 1, 5};
constexpr uint16_t kMultiples[] = {1, 2, 4, 2, 1, 3, 8, 0};
constexpr uint8_t kRowsPerByteStep = 2, kRowsDirect = 64;
// Width bytes up to 200 count pixels, and 201 to 254 go on in steps of 40: 201 gives 240 and 254
// gives 2360. 255 announces a raw 16-bit value.
constexpr uint16_t kWideWidthStep = 40, kWidthDirect = 200;
// Raw sizes stay small enough to keep a run short; the rule on the
// widest row is fuzz_config's.
constexpr uint16_t kRawWidthMask = 0x0FFF, kRawRowsMask = 0x03FF;
// Diagnostics write files: on only when the first byte's high nibble and low
// bit read 0xD1, so that most runs stay in memory.
constexpr uint8_t kDiagnosticsMask = 0xF1, kDiagnosticsOn = 0xD1;
constexpr int kMethodCount = 10;

// Takes three bytes, or seven when bit 6 of the second is set, since the two raw resolutions come
// before the calibration byte.
DyeRecipe DecodeDye(Reader& in) {
  DyeRecipe d;
  d.levels = in.Byte() & 7;
  const uint8_t res = in.Byte();
  // These are indices into kMultiples, not factors. With res 0x0A, xMultiple is 2 (factor 4) and
  // yMultiple is 1 (factor 2), so a 300 by 300 input gives a dye of 1200 by 600.
  d.xMultiple = res & 7;
  d.yMultiple = (res >> 3) & 7;
  d.raw = (res & 0x40) != 0;
  if (d.raw) {
    d.rawX = in.U16();
    d.rawY = in.U16();
  }
  d.calibration = in.Byte();
  return d;
}

// The order of the reads is the input format. Adding, dropping or moving one shifts the meaning of
// every byte after it in an existing seed.
ConfigRecipe DecodeConfig(Reader& in) {
  ConfigRecipe c;
  c.product = kProducts[in.Byte() % std::size(kProducts)];
  c.media = in.Byte() % 20;
  c.quality = in.Byte() % 4;
  c.halftoning = in.Byte() % 3;
  c.intensity = in.Signed();
  c.colorTemperature = in.RareSigned();
  c.tone = in.RareSigned();
  c.saturation = in.RareSigned();
  c.gainStep = in.Signed();
  // Bits 0 to 2 are switches and bits 4 to 6 pick the input format; bits 3 and 7 are ignored.
  const uint8_t flags = in.Byte();
  c.grayscale = flags & 1;
  c.forceGrayPlain = (flags >> 1) & 1;
  c.swapDyes = (flags >> 2) & 1;
  c.inputFormat = kFormats[(flags >> 4) & 7];
  const uint8_t res = in.Byte();
  c.inputXRes = kInputResolutions[res & 7];
  c.inputYRes = kInputResolutions[(res >> 3) & 7];
  const uint8_t width = in.Byte();
  c.maxInputWidth = width == 255   ? in.U16() & kRawWidthMask
                    : width <= kWidthDirect ? width
                                     : static_cast<uint16_t>(kWidthDirect + (width - kWidthDirect) * kWideWidthStep);
  const uint8_t dyes = in.Byte();
  c.dyeCount = kDyeCounts[dyes & 7];
  c.black = DecodeDye(in);
  c.colour = DecodeDye(in);
  // Without bit 3 the light dyes share the colour recipe and take no bytes of their own, so the
  // rows that follow start earlier in the input.
  c.light = (dyes & 8) ? DecodeDye(in) : c.colour;
  return c;
}

// Width, first and count are kept as fractions here, because the configured width they scale is
// known only when Fill runs. For width and count, 255 means that an absolute 16-bit value follows.
RowRecipe DecodeRow(Reader& in) {
  RowRecipe r;
  r.width = in.Byte();
  if (r.width == 255) r.rawWidth = in.U16();
  r.first = in.Byte();
  r.count = in.Byte();
  if (r.count == 255) r.rawCount = in.U16();
  r.stride = in.Byte();
  r.fill = in.Byte();
  const uint8_t flags = in.Byte();
  r.nullData = flags & 1;
  r.planesDiffer = flags & 2;
  r.fail = flags & 4;
  return r;
}

// Bytes below 64 are the count itself, and larger ones go up by two: 100 gives 64 + 36 * 2 = 136.
// A raw count is cut to 1023 for a band, while a skip may use the full 16 bits.
uint16_t DecodeRowCount(Reader& in, bool band) {
  const uint8_t b = in.Byte();
  if (b == 255) return band ? in.U16() & kRawRowsMask : in.U16();
  return b < kRowsDirect ? b : static_cast<uint16_t>(kRowsDirect + (b - kRowsDirect) * kRowsPerByteStep);
}

}  // namespace

// Reads a set-up part first and treats everything after it as calls. There is at least one
// configuration, one row and one raster recipe, which the host relies on when it takes indices
// modulo those list sizes.
Plan Decode(const uint8_t* data, size_t size) {
  Reader in(data, size);
  Plan plan;
  const uint8_t flags = in.Byte();
  // The mask leaves bits 1 to 3 out, so diagnostics combine with the flags below: 0xD1 turns on
  // diagnostics alone, 0xD7 adds moveOnLock and a selection method.
  plan.diagnostics = (flags & kDiagnosticsMask) == kDiagnosticsOn;
  plan.moveOnLock = flags & 2;
  const uint8_t switches = in.Byte();
  plan.diagnosticSwitches = switches & 15;
  // The nibble runs to 15, so 10 to 15 wrap to methods 0 to 5. With bit 2 clear, selectionMethod
  // keeps its default.
  if (flags & 4) plan.selectionMethod = (switches >> 4) % kMethodCount;
  // Low two bits: configurations; the rest: an allocation that fails.
  const uint8_t counts = in.Byte();
  // The values 0, 1, 2 and 3 give 1, 2, 3 and 1 configurations.
  const int configs = 1 + (counts & 3) % 3;
  // Counts below 4 give -1, which makes no allocation fail; 4 gives 0 and 255 gives 62. Configure
  // takes any value from 0 up as a run with a failing allocation.
  plan.failAllocationAfter = (counts >> 2) - 1;
  for (int i = 0; i < configs; ++i) plan.configs.push_back(DecodeConfig(in));
  const int rows = 1 + in.Byte() % 8;
  for (int i = 0; i < rows; ++i) plan.rows.push_back(DecodeRow(in));
  plan.paletteMode = in.Byte();
  plan.paletteSeed = in.Byte();
  const int rasters = 1 + in.Byte() % 4;
  for (int i = 0; i < rasters; ++i) {
    RasterRecipe r;
    // The modulo keeps the value below Count, so the cast yields one of the modes before it.
    r.mode = static_cast<RasterMode>(in.Byte() % static_cast<uint8_t>(RasterMode::Count));
    r.param = in.Byte();
    plan.rasters.push_back(r);
  }
  plan.release = in.Byte();
  // Each pass takes at least the operation byte, so the loop ends. If the input stops before an
  // argument, that argument reads as 0.
  while (!in.Done()) {
    Call call{static_cast<Op>(in.Byte() % static_cast<uint8_t>(Op::Count)), 0};
    switch (call.op) {
      case Op::Band:
      case Op::Skip:
        call.arg = DecodeRowCount(in, call.op == Op::Band);
        break;
      case Op::Configure:
      case Op::Save:
      case Op::Restore:
      case Op::Version:
      case Op::Callbacks:
      case Op::Seed:
        call.arg = in.Byte();
        break;
      default:
        break;
    }
    plan.calls.push_back(call);
  }
  if (plan.calls.empty()) {
    // An input that ends before its calls prints one band of its first set-up.
    plan.calls = {{Op::Configure, 0}, {Op::StartJob, 0}, {Op::StartPage, 0}, {Op::Band, 8},
                  {Op::EndPage, 0},   {Op::EndJob, 0}};
  }
  return plan;
}

namespace {

// ---- The host ------------------------------------------------------------------

constexpr int32_t kHostFailure = -7;
constexpr int32_t kNotAsked = 1;  // no status is positive
// A failure returned by a callback may come back out of the library call, so the host's own code
// is allowed beside the library's statuses.
constexpr int32_t kDocumented[] = {0, NX_ERR_MEMORY, NX_ERR_EXCEPTION, NX_ERR_FAILED, NX_ERR_SYSTEM, kHostFailure};
// Only index 0 stands for the natural size, and FillPlane replaces it with the sample's byte
// count. Index 5 is a real stride of 0, where all samples share the same bytes.
constexpr int32_t kStrideChoices[] = {0 /* the sample's own size */, 1, 2, 3, 4, 0, -1, 7};
constexpr size_t kNaturalStride = 0;
constexpr uint32_t kDeviceWorldSize = 2604;
constexpr char kVersion[12] = {'A', '.', '0', '0', '.', '0', '5', '.', '0', '0', 0, 0};
constexpr size_t kKeptRows = 16;  // rows stay valid well after the library has read them
// Input samples one run hands out; later rows are answered with a failure.
constexpr uint64_t kSampleBudget = 1u << 18;

// Traps instead of using assert, so the checks stay active in builds that define NDEBUG and the
// fuzzer sees a crash.
void Check(bool good) {
  if (!good) __builtin_trap();
}

int32_t CheckStatus(int32_t status) {
  Check(std::find(std::begin(kDocumented), std::end(kDocumented), status) != std::end(kDocumented));
  return status;
}

// Steps the state modulo 2^32 and returns its upper half, as the low bits of such a generator
// repeat after short periods. The same seed gives the same data, so two runs of one plan see equal
// rows.
uint32_t Lcg(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 16;
}

// Raw resolutions replace the multiples entirely. Calibration bytes 0 and 1 become -1 and -2, and
// the others 6000 + 24 * byte, so 2 gives 6048. An input resolution of 0 makes a multiplied dye
// resolution 0 too.
DyeDescriptor MakeDye(int32_t kind, const DyeRecipe& r, uint16_t inputX, uint16_t inputY) {
  DyeDescriptor d{};
  d.kind = kind;
  d.levels = kLevels[r.levels];
  d.xRes = r.raw ? r.rawX : static_cast<uint16_t>(inputX * kMultiples[r.xMultiple]);
  d.yRes = r.raw ? r.rawY : static_cast<uint16_t>(inputY * kMultiples[r.yMultiple]);
  d.dyeCalibration = r.calibration == 0 ? -1 : r.calibration == 1 ? -2 : 6000 + 24 * r.calibration;
  return d;
}

}  // namespace

// The finished config points into the storage of *dyes. The caller must keep that vector alive and
// unresized while config is in use, and must set the pointer again when it copies the pair.
void Build(const ConfigRecipe& r, Configuration* config, std::vector<DyeDescriptor>* dyes) {
  *config = Configuration{};
  config->productType = r.product;
  config->mediaType = r.media;
  config->printQuality = r.quality;
  config->halftoning = r.halftoning;
  config->intensity = r.intensity;
  config->colorTemperature = r.colorTemperature;
  config->tone = r.tone;
  config->saturation = r.saturation;
  config->gainStep = r.gainStep;
  config->grayscale = r.grayscale;
  config->forceGrayPlain = r.forceGrayPlain;
  config->inputFormat = r.inputFormat;
  config->inputXRes = r.inputXRes;
  config->inputYRes = r.inputYRes;
  config->maxInputWidth = r.maxInputWidth;
  static constexpr int32_t kFour[] = {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH, NX_DYE_Y_HIGH};
  static constexpr int32_t kSix[] = {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH,
                                     NX_DYE_C_LOW,  NX_DYE_M_LOW,  NX_DYE_Y_HIGH};
  dyes->clear();
  for (int i = 0; i < r.dyeCount; ++i) {
    // Counts below four take the front of kFour, so one dye is black alone and three are black,
    // cyan and magenta.
    const int32_t kind = r.dyeCount == 6 ? kSix[i] : kFour[i];
    const DyeRecipe& d = kind == NX_DYE_K_HIGH ? r.black : (kind == NX_DYE_C_LOW || kind == NX_DYE_M_LOW) ? r.light : r.colour;
    dyes->push_back(MakeDye(kind, d, r.inputXRes, r.inputYRes));
  }
  // With four dyes this puts yellow first and black last, which shows up code that expects black
  // at index 0.
  if (r.swapDyes && dyes->size() > 1) std::swap(dyes->front(), dyes->back());
  // Taken after the last push_back, since growth would have moved the array. With no dyes the
  // pointer may be null and the count is 0.
  config->dyes = dyes->data();
  config->dyeCount = static_cast<uint16_t>(dyes->size());
}

namespace {

// Plays the application for one World: Run makes the planned calls, and the callbacks, reached
// through the context pointer, supply rows, output records, palette entries and saved state. What
// the library answers and prints is gathered in trace_.
class Host {
 public:
  // Holds the plan by reference and the first trace by pointer, so both must outlive the host. A
  // non-null first marks the second run, which inverts the release answers and reuses the first
  // run's NxMemoryReq statuses.
  Host(const Plan& plan, const Trace* first) : plan_(plan), first_(first), invert_(first != nullptr) {
    trace_.explained.assign(plan.configs.size(), kNotAsked);
  }

  Trace Run();

 private:
  // Callbacks.
  static Host* Of(void* context) { return static_cast<Host*>(context); }
  // Call n answers with bit n % 8 of the plan's byte. With 0x05, calls 0 and 2 answer 1 and the
  // other six 0; a second run gives the opposite answers.
  static int32_t Release(void* c) {
    Host* h = Of(c);
    const int32_t answer = (h->plan_.release >> (h->releaseCalls_++ % 8)) & 1;
    return h->invert_ ? !answer : answer;
  }
  // The arguments to Fill are the number of planes and the bytes per sample: here one plane of
  // three-byte samples, in GetChunky three planes of single bytes.
  static int32_t GetRgb24(RGB24Input* r, void* c) { return Of(c)->Fill(r->planes, 1, 3); }
  static int32_t GetChunky(RGBChunkyRowInput* r, void* c) { return Of(c)->Fill(r->planes, 3, 1); }
  static int32_t GetIndex8(RGBIndex8Input* r, void* c) { return Of(c)->Fill(r->planes, 1, 1); }
  static int32_t GetKcmy(KCMYInput* r, void* c) { return Of(c)->Fill(r->planes, 4, 1); }
  static int32_t GetOutput(OutputRaster** r, void* c) { return Of(c)->HandOut(r); }
  static int32_t PutOutput(OutputRaster* r, void* c) { return Of(c)->TakeBack(r); }
  // On a planned failure the earlier copy stays in saved_, so a later restore can still use it.
  static int32_t SaveWorld(World* world, uint32_t size, void* c) {
    Host* h = Of(c);
    Check(size >= kDeviceWorldSize);
    if (h->failSave_) return kHostFailure;
    const auto* bytes = reinterpret_cast<const uint8_t*>(world);
    h->saved_.assign(bytes, bytes + size);
    return 0;
  }
  // When nothing is saved, or the sizes differ, the World is left as it stands and the call still
  // reports success.
  static int32_t RestoreWorld(World* world, uint32_t size, void* c) {
    Host* h = Of(c);
    Check(size >= kDeviceWorldSize);
    if (h->failRestore_) return kHostFailure;
    // Only a copy of this World, taken since its tables last changed.
    if (h->saved_.size() == size) std::memcpy(world, h->saved_.data(), size);
    return 0;
  }
  static int32_t Palette(uint16_t index, void* c) { return Of(c)->PaletteEntry(index); }

  int32_t Fill(InputPlane* planes, int count, int pixelBytes);
  void FillPlane(const RowRecipe& r, InputPlane& plane, int index, uint32_t width, int pixelBytes);
  int32_t PaletteEntry(uint16_t index) const;
  int32_t HandOut(OutputRaster** rasterOut);
  int32_t TakeBack(OutputRaster* raster);
  uint32_t RowBytes(int32_t kind) const;

  void Configure(uint16_t arg);
  void Callbacks(uint16_t arg);
  void Version(uint16_t arg);
  // Traps on an undocumented status, stores the rest in call order and passes the status on, so
  // that callers can also demand an exact value.
  int32_t Record(int32_t status) {
    trace_.statuses.push_back(CheckStatus(status));
    return status;
  }

  const Plan& plan_;
  const Trace* first_;
  bool invert_;
  Trace trace_;
  World* world_ = nullptr;

  // The configuration the World holds, as the host knows it.
  bool configured_ = false;
  bool spent_ = false;  // NxEndJob has zeroed the World
  Configuration config_{};
  std::vector<DyeDescriptor> configDyes_;

  // These run on over the whole job and are not reset per page or band, so the recipes are dealt
  // out in turn across all calls.
  size_t rowCalls_ = 0, rasterCalls_ = 0;
  uint64_t samples_ = 0;
  uint32_t releaseCalls_ = 0;
  std::deque<std::vector<uint8_t>> kept_;

  // The one output record out at a time.
  OutputRaster raster_{};
  // raster_ points into rasterDyes_ and buffers_, and buffers_ into storage_. None of the three
  // may be resized while the record is out.
  std::vector<DyeDescriptor> rasterDyes_;
  std::vector<OutputBuffer> buffers_;
  std::vector<std::vector<uint8_t>> storage_;
  OutputRaster* out_ = nullptr;
  // Kept apart from out_, because a null record also counts as handed out and has to come back as
  // null.
  bool rasterOut_ = false;
  bool failPut_ = false;

  bool failSave_ = false, failRestore_ = false;
  std::vector<uint8_t> saved_;
};

// ---- Input rows ------------------------------------------------------------------

int32_t Host::Fill(InputPlane* planes, int count, int pixelBytes) {
  const RowRecipe& r = plan_.rows[rowCalls_++ % plan_.rows.size()];
  // Without a configuration the scaled width is 0, so only a raw width then gives a row with
  // samples.
  const uint32_t maxWidth = configured_ ? config_.maxInputWidth : 0;
  // 128 is the full width. With a maximum of 200, 64 gives 100 pixels and 254 gives 396, so rows
  // wider than the configuration allows occur on purpose.
  const uint32_t width = r.width == 255 ? r.rawWidth : maxWidth * r.width / 128;
  // Counted before the test and never reduced, so once the budget is spent each later row fails
  // too. The test comes before any plane is allocated.
  samples_ += uint64_t{width} * count;
  if (r.fail || samples_ > kSampleBudget) return kHostFailure;
  // The black plane of KCMY input holds the black dye's samples per pixel.
  uint32_t blackSamples = 1;
  if (count == 4 && configured_ && config_.inputXRes)
    for (const DyeDescriptor& d : configDyes_)
      if (d.kind == NX_DYE_K_HIGH) blackSamples = std::max<uint32_t>(1, d.xRes / config_.inputXRes);
  for (int i = 0; i < count; ++i) {
    // Each plane is eight samples narrower than the one before: 100 gives 100, 92, 84 and 76. The
    // comparison stops the unsigned subtraction from wrapping when the row is too narrow.
    uint32_t w = r.planesDiffer ? (width > uint32_t(8 * i) ? width - 8 * i : 0) : width;
    // A 1200 dpi black dye on 300 dpi input takes four samples per pixel, so plane 0 is four times
    // as wide as the colour planes.
    if (count == 4 && i == 0) w *= blackSamples;
    FillPlane(r, planes[i], i, std::min<uint32_t>(w, 0xFFFF), pixelBytes);
  }
  return 0;
}

// Sample j of the plane lies at data + j * stride, inside the row's bytes,
// whatever the sign of the stride.
void Host::FillPlane(const RowRecipe& r, InputPlane& plane, int index, uint32_t width, int pixelBytes) {
  const size_t choice = r.stride % std::size(kStrideChoices);
  const int32_t stride = choice == kNaturalStride ? pixelBytes : kStrideChoices[choice];
  // Distance in bytes between the first and last sample. With five one-byte samples and stride -1
  // the span is 4, the buffer 5 bytes and the origin 4, so sample 4 lands on byte 0.
  const size_t span = width ? size_t(width - 1) * size_t(std::abs(stride)) : 0;
  // The extra pixelBytes make room for the whole last sample, and keep the buffer non-empty at
  // width 0 so that kept_ still yields a real pointer.
  std::vector<uint8_t> bytes(span + pixelBytes);
  const size_t origin = stride < 0 ? span : 0;
  const bool kcmy = configured_ && config_.inputFormat == NX_INPUT_KCMY;
  // KCMY samples measure ink, so 0 is blank paper; in the other formats 255 is white.
  const uint8_t white = kcmy ? 0 : 255, full = kcmy ? 255 : 0;
  const uint32_t first = width * r.first / 256;
  // May reach past the end of the row, as 254 stands for almost twice the width. The range is
  // reported to the library under each pattern, but only pattern 5 limits the ink to it.
  const uint32_t count = r.count == 255 ? r.rawCount : width * r.count / 128;
  const int pattern = r.fill & 7;
  const uint32_t seed = r.fill >> 3;
  // The plane index goes into the seed, so the planes of one row carry different noise.
  uint32_t state = seed * 977u + index * 31u + 1;
  std::fill(bytes.begin(), bytes.end(), white);
  for (uint32_t j = 0; j < width; ++j) {
    uint8_t* sample = bytes.data() + origin + ptrdiff_t(j) * stride;
    for (int b = 0; b < pixelBytes; ++b) {
      uint8_t v = white;
      // Pattern 0 stays white. Pattern 4 sets one sample in every 2 to 14, depending on the seed,
      // and pattern 7 mixes white with the value next to it (255 and 254, or 0 and 1).
      switch (pattern) {
        case 1: v = uint8_t(j * 7 + seed * 8 + index * 40 + b * 85); break;
        case 2: v = uint8_t(Lcg(state)); break;
        case 3: v = uint8_t(seed * 8 + b); break;
        case 4: v = (j % (seed % 13 + 2)) == 0 ? uint8_t(Lcg(state)) : white; break;
        case 5: v = (j >= first && j < first + count) ? uint8_t(Lcg(state)) : white; break;
        case 6: v = full; break;
        case 7: v = (Lcg(state) & 1) ? white : uint8_t(white ^ 1); break;
        default: break;
      }
      sample[b] = v;
    }
  }
  // Moving the vector keeps its heap block, and dropping old entries from the front does not
  // disturb the rest. Each plane takes one entry, so with four-plane KCMY input the last four rows
  // stay alive.
  kept_.push_back(std::move(bytes));
  while (kept_.size() > kKeptRows) kept_.pop_front();
  // Points at sample 0, which for a negative stride lies near the end of the buffer.
  plane.data = r.nullData ? nullptr : kept_.back().data() + origin;
  plane.width = static_cast<uint16_t>(width);
  plane.first = static_cast<uint16_t>(std::min<uint32_t>(first, 0xFFFF));
  plane.count = static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF));
  plane.stride = stride;
}

// The result depends on the index and the plan alone, so the library may ask in any order, or
// repeatedly, and get the same colour.
int32_t Host::PaletteEntry(uint16_t index) const {
  // Colour in bytes 1..3; byte 0 is noise the library must ignore.
  uint32_t state = plan_.paletteSeed * 131u + index;
  const uint32_t noise = Lcg(state) & 0xFF;
  uint32_t r, g, b;
  switch (plan_.paletteMode % 4) {
    case 0: r = g = b = index; break;                                          // gray ramp
    case 1: r = Lcg(state) & 0xFF, g = Lcg(state) & 0xFF, b = Lcg(state) & 0xFF; break;
    case 2: r = index, g = 255 - index, b = (index * plan_.paletteSeed) & 0xFF; break;
    default: r = g = b = index == plan_.paletteSeed ? 0 : 255; break;          // one ink colour
  }
  return static_cast<int32_t>(noise | (r << 8) | (g << 16) | (b << 24));
}

// ---- Output rows -----------------------------------------------------------------

// Bytes of a dye's output row as the configuration sets it: maxInputWidth
// pixels at the dye's resolution across.
uint32_t Host::RowBytes(int32_t kind) const {
  if (!configured_ || !config_.inputXRes) return 0;
  uint32_t xRes = 0;
  // Black has its own row length, while all other dyes share the one set by the highest colour
  // resolution.
  for (const DyeDescriptor& d : configDyes_)
    if ((d.kind == NX_DYE_K_HIGH) == (kind == NX_DYE_K_HIGH)) xRes = std::max<uint32_t>(xRes, d.xRes);
  // Rounds up to whole bytes: 25 pixels at 300 dpi on a 600 dpi dye are 50 dots, and (50 + 7) / 8
  // gives 7 bytes.
  return (uint32_t{config_.maxInputWidth} * xRes / config_.inputXRes + 7) / 8;
}

// Builds a fresh record from the next raster recipe. Most modes spoil one property of an otherwise
// matching record, to see how the library treats a host that answers wrongly.
int32_t Host::HandOut(OutputRaster** rasterOut) {
  const RasterRecipe& recipe = plan_.rasters[rasterCalls_++ % plan_.rasters.size()];
  // Decided here but reported by TakeBack, after the row has been checked and recorded.
  failPut_ = recipe.mode == RasterMode::FailPut;
  if (recipe.mode == RasterMode::Fail) return kHostFailure;
  if (recipe.mode == RasterMode::NullRecord) {
    *rasterOut = nullptr;
    out_ = nullptr;
    rasterOut_ = true;
    return 0;
  }
  const uint8_t param = recipe.param;
  rasterDyes_ = configDyes_;
  uint16_t rowResolution = rasterDyes_.empty() ? 0 : rasterDyes_[0].yRes;
  if (rasterDyes_.size() > 1)
    for (const DyeDescriptor& d : rasterDyes_)
      if (d.kind == NX_DYE_C_HIGH) rowResolution = d.yRes;
  uint16_t dyeCount = static_cast<uint16_t>(rasterDyes_.size());
  // The number of configured dyes, taken before the list is altered. Later code uses it to tell
  // configured dyes from added ones.
  const size_t n = rasterDyes_.size();
  // Records that name other dyes than the configuration get buffers as long
  // as the configuration's widest row: the library writes what it set up.
  bool widest = false;
  switch (recipe.mode) {
    case RasterMode::DyeCount: {
      static constexpr int kCounts[] = {0, 1, -1, 7, 255, 6};
      const int choice = kCounts[param % std::size(kCounts)];
      // Entries 1 and -1 are relative to the configured count and the others are literal. With six
      // dyes, 1 reports seven.
      dyeCount = static_cast<uint16_t>(choice == 1 ? n + 1 : choice == -1 ? (n ? n - 1 : 0) : choice);
      // The list itself stops at six entries even when the record reports 7 or 255, so the
      // reported count can exceed the array.
      const size_t listed = std::min<size_t>(dyeCount, 6);
      for (size_t i = n; i < listed; ++i) rasterDyes_.push_back(n ? configDyes_[i % n] : DyeDescriptor{0, 2, 300, 300, 0, -1});
      rasterDyes_.resize(listed);
      widest = true;
      break;
    }
    case RasterMode::Levels:
      // The new level count also feeds the buffer count below, so the record stays consistent in
      // itself and differs only from the configuration.
      if (n) rasterDyes_[param % n].levels = kLevels[(param >> 3) & 7];
      break;
    case RasterMode::RowResolution: {
      const uint16_t choices[] = {0, 1, uint16_t(rowResolution / 2), uint16_t(rowResolution * 2), 65535};
      rowResolution = choices[param % std::size(choices)];
      break;
    }
    case RasterMode::Kinds:
      if (n) rasterDyes_[param % n].kind = (param >> 3) % 10;
      widest = true;
      break;
    default:
      break;
  }
  const uint32_t widestRow = std::max(RowBytes(NX_DYE_K_HIGH), RowBytes(NX_DYE_C_HIGH));
  storage_.clear();
  buffers_.clear();
  for (size_t i = 0; i < rasterDyes_.size(); ++i) {
    const DyeDescriptor& d = rasterDyes_[i];
    // The comparisons add as 0 or 1. Two levels at the row resolution need one buffer, four levels
    // two and eight levels three; a two-level dye finer than the row resolution also gets two.
    const int count = 1 + (d.levels > 2 || d.yRes > rowResolution) + (d.levels == 8);
    const uint32_t bytes = widest ? widestRow : RowBytes(i < n ? configDyes_[i].kind : d.kind);
    // The zero fill matters: TakeBack takes each non-zero byte as written by the library.
    for (int k = 0; k < count; ++k) storage_.emplace_back(bytes, 0);
  }
  // Pointers are taken only once storage_ has its final size.
  buffers_.resize(storage_.size());
  for (size_t i = 0; i < storage_.size(); ++i) {
    buffers_[i] = OutputBuffer{};
    buffers_[i].data = storage_[i].empty() ? nullptr : storage_[i].data();
    buffers_[i].offset = buffers_[i].count = 0xA5A5;  // untouched
  }
  raster_ = OutputRaster{};
  raster_.dyes = rasterDyes_.data();
  raster_.buffers = buffers_.data();
  raster_.dyeCount = dyeCount;
  raster_.rowResolution = rowResolution;
  // The arrays are built first and only the record's pointer is cleared, so TakeBack can still
  // check that the buffers were left alone.
  if (recipe.mode == RasterMode::NullDyes) raster_.dyes = nullptr;
  if (recipe.mode == RasterMode::NullBuffers) raster_.buffers = nullptr;
  if (recipe.mode == RasterMode::NullBufferData && !buffers_.empty()) buffers_[param % buffers_.size()].data = nullptr;
  out_ = &raster_;
  rasterOut_ = true;
  *rasterOut = out_;
  return 0;
}

int32_t Host::TakeBack(OutputRaster* raster) {
  // Only the record out, once.
  Check(rasterOut_ && raster == out_);
  // Cleared before the record is examined, so a second return of the same record traps at the
  // check above.
  rasterOut_ = false;
  trace_.bits.push_back(raster ? 1 : 0);
  if (raster) {
    for (size_t i = 0; i < buffers_.size(); ++i) {
      const OutputBuffer& b = buffers_[i];
      const std::vector<uint8_t>& bytes = storage_[i];
      const bool untouched = b.offset == 0xA5A5 && b.count == 0xA5A5;
      // An untouched buffer gets an empty range, so the loop below demands that all its bytes are
      // still zero.
      const size_t begin = untouched ? 0 : b.offset, end = untouched ? 0 : size_t(b.offset) + b.count;
      Check(untouched || end <= bytes.size());  // the reported range lies inside the row
      for (size_t k = 0; k < bytes.size(); ++k) Check(bytes[k] == 0 || (k >= begin && k < end));
      // The trace keeps the low byte of each bound, so an end of 300 is stored as 44; the complete
      // row follows it.
      trace_.bits.push_back(uint8_t(begin));
      trace_.bits.push_back(uint8_t(end));
      trace_.bits.insert(trace_.bits.end(), bytes.begin(), bytes.end());
    }
  }
  return failPut_ ? kHostFailure : 0;
}

// ---- Calls -----------------------------------------------------------------------

void Host::Configure(uint16_t arg) {
  // Bit 7 asks with a null record. The return leaves configured_ and config_ as they were, because
  // the host expects the refusal to change nothing.
  if (arg & 0x80) {
    Check(Record(NxSetConfiguration(world_, nullptr)) == NX_ERR_EXCEPTION);
    return;
  }
  Configuration record;
  std::vector<DyeDescriptor> dyes;
  Build(plan_.configs[arg % plan_.configs.size()], &record, &dyes);
  // Copies the dye pointer as well, so the comparison after NxMemoryReq covers the record's
  // pointer, and dyesBefore covers what it points to.
  const Configuration before = record;
  const std::vector<DyeDescriptor> dyesBefore = dyes;
  // NxMemoryReq depends on the record only: it is asked once per
  // configuration (fuzz_config holds it to NxExplainConfiguration).
  const size_t index = arg % plan_.configs.size();
  // With an allocation made to fail both runs ask, so that both count the
  // same allocations; an allocation that fails in one call but not in the
  // other is the only disagreement then allowed.
  const bool failing = plan_.failAllocationAfter >= 0;
  const Trace& asked = first_ && !failing ? *first_ : trace_;
  int32_t explained = asked.explained[index];
  if (explained == kNotAsked) {
    // Starts non-zero so that a refused request is seen to have written 0 itself.
    uint32_t bytes = 0xFFFFFFFF;
    explained = CheckStatus(NxMemoryReq(&bytes, &record));
    Check(explained == 0 ? bytes > 0 : bytes == 0);
    trace_.explained[index] = explained;
  }
  // It does not change the record.
  Check(std::memcmp(&before, &record, sizeof record) == 0);
  Check(std::equal(dyes.begin(), dyes.end(), dyesBefore.begin(), [](const DyeDescriptor& a, const DyeDescriptor& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }));
  const int32_t status = Record(NxSetConfiguration(world_, &record));
  // A World whose job has ended is zeroed, its diagnostics block gone: it
  // takes no configuration again.
  if (!(failing && (status == NX_ERR_MEMORY || explained == NX_ERR_MEMORY)))
    Check(status == (spent_ ? NX_ERR_EXCEPTION : explained));
  // A refused configuration counts as none at all, even when an earlier one had been accepted.
  configured_ = status == 0;
  if (configured_) {
    // The World holds the record as normalised by the call.
    config_ = record;
    configDyes_ = dyes;
    // record.dyes points into the local vector, which is gone after the return, so the copy is
    // aimed at the member's storage.
    config_.dyes = configDyes_.data();
  }
  // A state saved under the earlier configuration must not be copied back, so a restore now does
  // nothing until the next save.
  saved_.clear();
}

void Host::Callbacks(uint16_t arg) {
  if (arg == 0xFF) {
    Check(Record(NxSetHTCB(world_, nullptr)) == NX_ERR_EXCEPTION);
    return;
  }
  // Bit n of arg clears slot n of this list; bit 7 also clears the last three.
  auto keep = [arg](unsigned slot) { return (arg & (1u << std::min(slot, 7u))) == 0; };
  HTCB cb{};
  cb.QueryRelease = keep(0) ? Release : nullptr;
  cb.GetKCMYInput = keep(1) ? GetKcmy : nullptr;
  cb.GetRGBChunkyRowInput = keep(2) ? GetChunky : nullptr;
  cb.GetRGB24Input = keep(3) ? GetRgb24 : nullptr;
  cb.GetRGBIndex8Input = keep(4) ? GetIndex8 : nullptr;
  cb.GetOutputRaster = keep(5) ? GetOutput : nullptr;
  cb.PutOutputRaster = keep(6) ? PutOutput : nullptr;
  cb.SaveWorld = keep(7) ? SaveWorld : nullptr;
  cb.RestoreWorld = keep(8) ? RestoreWorld : nullptr;
  cb.GetPaletteEntry = keep(9) ? Palette : nullptr;
  Check(Record(NxSetHTCB(world_, &cb)) == 0);
}

void Host::Version(uint16_t arg) {
  if (arg & 1) {
    Check(Record(NxVersion(nullptr)) == NX_ERR_EXCEPTION);
  } else {
    char text[16];
    // The pattern shows how far the library writes: the first 12 bytes must match the version and
    // the last four must still read 0x5A.
    std::memset(text, 0x5A, sizeof text);
    Check(Record(NxVersion(text)) == 0);
    Check(std::memcmp(text, kVersion, sizeof kVersion) == 0);
    for (size_t i = sizeof kVersion; i < sizeof text; ++i) Check(text[i] == 0x5A);
  }
  Check(Record(NxFlushRasters()) == 0);
}

// Makes the calls in whatever order the plan gives, including orders no real job would use. Most
// calls need only return a documented status; the exact checks sit where the outcome is known.
Trace Host::Run() {
  WorldHandle handle = nullptr;
  // A failed set-up is a valid outcome when an allocation is made to fail. The handle is still
  // passed to NxDeinitWorld, and the trace comes back without statuses.
  if (NxInitWorld(&handle, &world_) != 0) {
    NxDeinitWorld(&handle);
    return trace_;
  }
  Callbacks(0);
  for (const Call& call : plan_.calls) {
    switch (call.op) {
      case Op::Configure:
        Configure(call.arg);
        break;
      case Op::StartJob:
        Record(NxStartJob(world_));
        break;
      case Op::StartPage:
        Record(NxStartPage(world_));
        break;
      case Op::Band:
        // A band that succeeds has handed back every row it took; one that
        // fails may keep the row it was working on.
        rasterOut_ = false;
        if (Record(NxHalfToneBand(world_, call.arg, this)) == 0) Check(!rasterOut_);
        break;
      case Op::Skip:
        Record(NxSkipWhiteSpace(world_, call.arg));
        break;
      case Op::EndPage:
        Record(NxEndPage(world_));
        break;
      case Op::EndJob:
        // A job that ends zeroes the World: no configuration is left.
        if (Record(NxEndJob(world_)) == 0) configured_ = false, spent_ = true;
        // Also drops the copy when NxEndJob fails, so no later restore can bring back a World from
        // before the call.
        saved_.clear();
        break;
      case Op::Save:
        // Set before the call, since the library reaches SaveWorld from inside it.
        failSave_ = call.arg & 1;
        Record(NxSaveState(world_, this));
        break;
      case Op::Restore:
        failRestore_ = call.arg & 1;
        Record(NxRestoreState(world_, this));
        break;
      case Op::Version:
        Version(call.arg);
        break;
      case Op::Callbacks:
        Callbacks(call.arg);
        break;
      case Op::Seed:
        Check(Record(NxSetWorldSeed(world_, call.arg)) == 0);
        break;
      case Op::Count:
        break;
    }
  }
  // Must succeed whatever state the calls left, even in the middle of a page or after a failed
  // call.
  Check(NxDeinitWorld(&handle) == 0);
  return trace_;
}

}  // namespace

// A new Host per run means that only the trace passes from one to the next. A non-null first must
// come from the same plan, because its explained list is indexed by this plan's configurations.
Trace Run(const Plan& plan, const Trace* first) {
  Host host(plan, first);
  return host.Run();
}

}  // namespace jobplan
