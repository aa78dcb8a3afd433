// Plane setup and the kernel pass: before every non-blank output row the six
// HalftonePlanes are rebuilt from the host's OutputRaster, the ColorantRows
// and BandTables, each OutputBuffer learns the byte range the library may
// set, every plane draws its noise start and gets its kernel; then the
// kernels run in dye order, twice for a dye whose rows are doubled.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/world.h"
#include "band/band.h"
#include "band/rows.h"
#include "kernels/registry.h"

namespace tarvisk {

namespace {

constexpr uint32_t kOutputRowWrap = 0xFFFF;  // the output-row counter runs 0..0xFFFF
constexpr uint32_t kKindCount = kDyeKindCount;
constexpr uint16_t kEightLevels = 8;
constexpr uint8_t kBlackLowCut = 3, kColorLowCut = 4;
constexpr uint32_t kNoiseIndexMask = 0xFF;
constexpr uint32_t kGroupMask = 7;

enum class MatrixGroup : uint8_t { Black, Cyan, Magenta };

// The shared BandTables entries each dye kind takes.
struct KindGroup {
  bool halftoned;      // kinds 1 (K Low) and 7 (Y Low) never are
  MatrixGroup matrix;  // matrix row and phase
  uint8_t tone;        // toneTables index
  Group rows;          // error and distance rows
};
constexpr KindGroup kKindGroups[kKindCount] = {
    {true, MatrixGroup::Black, 0, GroupBlack},           // 0 K High
    {false, MatrixGroup::Black, 0, GroupBlack},          // 1 K Low
    {true, MatrixGroup::Cyan, 1, GroupCyan},             // 2 C High
    {true, MatrixGroup::Cyan, 1, GroupLightCyan},        // 3 C Low
    {true, MatrixGroup::Magenta, 2, GroupMagenta},       // 4 M High
    {true, MatrixGroup::Magenta, 2, GroupLightMagenta},  // 5 M Low
    {true, MatrixGroup::Magenta, 3, GroupYellow},        // 6 Y High
    {false, MatrixGroup::Black, 0, GroupBlack},          // 7 Y Low
};

// Kernels that keep one error and distance entry per two samples on a plane
// twice as wide as it is tall; every other kernel keeps one per sample, even
// where its group's rows are positioned at half the sample index.
bool HalvesItsRows(const KernelInfo* k, const HalftonePlane& p) {
  if (!k) return false;
  return k->rows == RowWalk::PerTwoSamples || (k->rows == RowWalk::PerTwoWhenWide && !p.squarePixels);
}

// The threshold-matrix kernels write one dot per contone sample and carry
// nothing along the row but the matrix column, which they take from
// startPixel.  On a plane that prints several dots per sample (six dyes at a
// multiple of the input resolution across) they run on the row widened to
// one sample per dot, a piece at a time: the dots are then exactly those of a
// contone row at the dots' resolution.
bool WritesOneDotPerSample(HalftoneKernel k) {
  const KernelInfo* info = FindKernel(k);
  return info && info->oneDotPerSample;
}

// Widened samples per piece: room for eight samples at the widest factor a
// configuration allows (six dyes at 600 dots from 1 pixel per inch).
constexpr uint32_t kWidePieceDots = 8192;

[[gnu::noinline, gnu::cold]] void RunWidened(HalftonePlane* planes, uint16_t index, const DyeRoles* roles,
                                             uint32_t factor) {
  HalftonePlane& p = planes[index];
  const HalftonePlane saved = p;
  const uint32_t pieceSamples = (kWidePieceDots / factor) & ~kGroupMask;
  if (pieceSamples == 0) return;
  // The column depends on startPixel modulo the period (twice the period in
  // half mode), which keeps a widened start inside 16 bits.
  const uint32_t columnCycle = 2u * (saved.matrixLast + 1u);
  alignas(64) uint8_t wide[kWidePieceDots];
  for (uint32_t done = 0; done < saved.pixelCount; done += pieceSamples) {
    const uint32_t samples = std::min<uint32_t>(pieceSamples, saved.pixelCount - done);
    for (uint32_t x = 0; x < samples; ++x) std::memset(wide + x * factor, saved.input[done + x], factor);
    const uint32_t skipBytes = done * factor / 8;
    p.input = wide;
    p.pixelCount = static_cast<uint16_t>(samples * factor);
    p.startPixel = static_cast<uint16_t>((uint64_t{saved.startPixel} + done) * factor % columnCycle);
    p.out0 = saved.out0 ? saved.out0 + skipBytes : nullptr;
    p.out1 = saved.out1 ? saved.out1 + skipBytes : nullptr;
    p.kernel(planes, index, roles);
  }
  p = saved;  // the kernels only read their plane
}

void RunKernel(World* world, uint16_t index) {
  HalftonePlane& p = world->planes[index];
  const uint32_t factor = p.kind == 0 ? world->kXFactor : world->cXFactor;
  // An eight-level dye's third bit plane is sized at one bit per sample, so
  // its rows are never widened.
  if (factor > 1 && p.levels < kEightLevels && WritesOneDotPerSample(p.kernel))
    RunWidened(world->planes, index, &world->dyeRoles, factor);
  else
    p.kernel(world->planes, index, &world->dyeRoles);
}

// A plane with samples to print whose kernel needs a table the configuration
// did not load cannot be printed: the band fails rather than leave the plane
// blank and report success.  A kernel reads levels - 1 LevelCutTables.
bool TablesMissing(const HalftonePlane& p, const KernelInfo* k) {
  if (!p.kernel || p.skip || p.pixelCount == 0) return false;
  if (!k) return false;
  if (!p.toneTable && k->readsToneTable) return true;
  if (k->readsLevelCuts && p.levels >= 3 && p.levels <= 4)
    for (int i = 0; i < p.levels - 1; ++i)
      if (!p.levelCuts[i]) return true;
  return false;
}

// Kinds the pairing and `paired` flag look at.
constexpr uint32_t kCyanHigh = NX_DYE_C_HIGH, kCyanLow = NX_DYE_C_LOW, kMagentaHigh = NX_DYE_M_HIGH,
                   kMagentaLow = NX_DYE_M_LOW;
constexpr uint8_t kNoPlane = 0xFF;

uint16_t RasterDyeCount(const OutputRaster* raster) {
  // The planes of the World are six, whatever the host's record says.
  return static_cast<uint16_t>(std::min<int>(raster->dyeCount, kMaxDyes));
}

bool RowsDoubled(const World* world, const OutputRaster* raster, int dye) {
  return raster->dyes[dye].yRes > raster->rowResolution && !world->splitResolutionMode;
}

// A dye takes a second OutputBuffer for its second bit plane or its second row.
bool TakesSecondBuffer(const OutputRaster* raster, int dye) {
  return raster->dyes[dye].levels > 2 || raster->dyes[dye].yRes > raster->rowResolution;
}

// Output dots per contone sample of a plane.
uint32_t DotsPerSample(const World* world, uint32_t kind) { return kind == 0 ? world->kXFactor : world->cXFactor; }

// Bytes of a dye's output row: maxInputWidth pixels at the dye's samples per
// pixel and dots per sample, rounded up to whole bytes.  The host sizes its
// buffers so; a last group of eight samples at several dots each may reach
// past it.
uint32_t RowBytes(const World* world, uint32_t kind, uint32_t dotsPerSample) {
  const uint32_t samples = uint32_t{kind == 0 ? world->kXRatio : world->cXRatio} * world->config.maxInputWidth;
  return (samples * dotsPerSample + 7) / 8;
}

// Bytes a kernel writes from out0 (and out1) of a plane: its samples' dots.
uint32_t WrittenBytes(const HalftonePlane& p, uint32_t dotsPerSample) {
  return uint32_t{p.pixelCount} * dotsPerSample / 8;
}

bool RunsPastRow(const World* world, const HalftonePlane& p) {
  const uint32_t r = DotsPerSample(world, p.kind);
  return r > 1 && uint32_t{p.startPixel} * r / 8 + WrittenBytes(p, r) > RowBytes(world, p.kind, r);
}

bool IsNoiseMethod(int32_t method) { return IsDiffusionMethod(method) && method != kMethodDistance; }

// Bytes a kernel may read of a contone row: its block with the zeroed tail
// that covers a padded last group, or the capacity set at lock.
uint32_t ContoneBytes(const World* world, int dye) {
  const BlockHandle handle = world->rowBuffers[dye];
  return handle ? std::max(BlockReach(handle), world->colorantRows[dye].capacity) : world->colorantRows[dye].capacity;
}

// Cut a sample count so that `available` samples cover it, in whole groups.
uint16_t FitSamples(uint32_t count, int64_t available) {
  if (available <= 0) return 0;
  if (count <= available) return static_cast<uint16_t>(count);
  return static_cast<uint16_t>(static_cast<uint32_t>(available) & ~kGroupMask);
}

// Writes the range the library may set and points out at it; false when the
// host handed over no buffer for a range the kernels will write.
bool WriteBuffer(OutputBuffer& buffer, uint32_t offset, uint32_t count, uint8_t** out) {
  buffer.offset = static_cast<uint16_t>(offset);
  buffer.count = static_cast<uint16_t>(count);
  *out = buffer.data ? buffer.data + buffer.offset : nullptr;
  return buffer.data || count == 0;
}

void Pair(HalftonePlane* planes, uint8_t a, uint8_t b) {
  if (a == kNoPlane || b == kNoPlane) return;
  for (uint8_t self : {a, b}) {
    HalftonePlane& p = planes[self];
    if (!p.paired) continue;
    const uint8_t other = self == a ? b : a;
    p.partner = other;
    p.partnerInput = planes[other].input;
    p.partnerDistanceRow = planes[other].distanceRow;
  }
}

}  // namespace

namespace {

// The plane's own fields for this row: kind, pairing, levels, the contone
// samples it may read, its kernel and the shared tables of every kind.
void SetUpPlane(World* world, uint16_t i, bool sixDyeProduct, int16_t parity) {
  const OutputRaster* raster = world->currentOutputRow;
  const BandTables& t = world->bandTables;
  const DyeDescriptor& dye = raster->dyes[i];
  HalftonePlane& p = world->planes[i];
  const ColorantRow& contone = world->colorantRows[i];
  const uint32_t kind = static_cast<uint32_t>(dye.kind);

  p.kind = kind;
  p.paired = (kind == kCyanHigh || kind == kMagentaHigh) || (sixDyeProduct && (kind == kCyanLow || kind == kMagentaLow));
  p.squarePixels = dye.yRes == dye.xRes;
  p.matrixLast = t.matrixLast;
  p.matrixStride = t.matrixStride;
  p.levels = dye.levels;
  p.secondRow = 0;
  p.skip = 0;
  p.rowParity = parity;

  // Never more samples than the contone row holds.
  p.startPixel = contone.start;
  p.pixelCount = FitSamples(contone.count, int64_t{ContoneBytes(world, i)} - contone.start);
  p.input = contone.buffer ? contone.buffer + contone.start : nullptr;
  if (!contone.buffer) p.pixelCount = 0;

  SelectKernel(world, &p);
  // A kernel with no walk at one position per two dots (the dot-spacing
  // kernel for several levels) diffuses every dot of a plane twice as wide
  // as high, its rows kept at one entry per sample (rows::GroupNonSquare).
  const KernelInfo* kernel = FindKernel(p.kernel);
  if (kernel && kernel->rows == RowWalk::AsSquare) p.squarePixels = 1;

  if (RowsDoubled(world, raster, i)) {
    p.matrixRowAlt = t.matrixRowK2;
    p.rowParity = 1;
  }
  if (p.levels > 2) {
    const uint8_t* const* cuts = kind == 0 ? t.blackLevelCuts : t.colorLevelCuts;
    std::copy(cuts, cuts + 3, p.levelCuts);
  }
  if (IsDiffusionMethod(world->halftoneMethod)) {
    p.noiseTable = t.noiseTable;
    p.lowCut = kind == 0 ? kBlackLowCut : kColorLowCut;
  }
  p.pairModeTable = t.pairModeTable;
}

// The matrix row, tone table and diffusion rows of the plane's kind group,
// its noise start, and its sample count cut to what the rows hold.  True
// when a table or row the plane needs is missing.
bool TakeGroupTables(World* world, HalftonePlane& p, const KindGroup& g, bool doubled) {
  const BandTables& t = world->bandTables;
  const int32_t method = world->halftoneMethod;
  switch (g.matrix) {
    case MatrixGroup::Black:
      p.matrixRow = t.matrixRowK;
      p.matrixPhase = t.phaseK;
      break;
    case MatrixGroup::Cyan:
      p.matrixRow = t.matrixRowC;
      p.matrixPhase = t.phaseC;
      break;
    case MatrixGroup::Magenta:
      p.matrixRow = t.matrixRowM;
      p.matrixPhase = t.phaseM;
      break;
  }
  p.toneTable = t.toneTables[g.tone];
  bool missing = false;
  if (IsDiffusionMethod(method)) {
    p.errorRow = t.errorRows[g.rows];
    p.distanceRow = t.distanceRows[g.rows];
    if (IsNoiseMethod(method)) {
      const uint32_t draw = world->ownRandom ? NextRandom(&world->randomState) : NextRandom();
      p.noiseIndex = static_cast<int16_t>(draw & kNoiseIndexMask);
    }
    // The kernel walks pixelCount samples of the positioned rows: keep
    // them inside the rows.  A non-square group's rows are positioned at
    // half the sample index, but only some kernels then also walk one
    // entry per two samples (a multi-level kernel on such a plane walks
    // one per sample and must stop at the row's end).
    const int shift = rows::GroupNonSquare(world, g.rows) && HalvesItsRows(FindKernel(p.kernel), p) ? 1 : 0;
    const int64_t length = rows::RowReach(world, g.rows);
    if (p.errorRow) {
      const int64_t left = (t.errorRowBases[g.rows] + length) - p.errorRow;
      p.pixelCount = FitSamples(p.pixelCount, left << shift);
    }
    if (p.distanceRow) {
      const int64_t left = (t.distanceRowBases[g.rows] + length) - p.distanceRow;
      p.pixelCount = FitSamples(p.pixelCount, left << shift);
    }
    missing = !p.errorRow;
  }
  if (p.kind == 0 && world->blackPlaneFlag == 0) p.skip = 1;
  return missing || !p.matrixRow || (doubled && !p.matrixRowAlt);
}

// The byte ranges the library may set, in output dots (R per sample) and
// never past the row, the third bit plane in bytes of one bit per sample.
// A joint kernel writes the other planes of its set too, so every plane
// with samples needs its buffers, whichever kernel it carries.  False when
// the host handed over no buffer for a range the kernels will write.
bool TakeBuffers(World* world, uint16_t i, OutputBuffer*& nextBuffer) {
  const OutputRaster* raster = world->currentOutputRow;
  HalftonePlane& p = world->planes[i];
  const ColorantRow& contone = world->colorantRows[i];
  const uint32_t factor = DotsPerSample(world, p.kind);
  const uint32_t offset = contone.start * factor / 8;
  const uint32_t rowBytes = RowBytes(world, p.kind, factor);
  const uint32_t count = std::min(WrittenBytes(p, factor), rowBytes > offset ? rowBytes - offset : 0u);
  bool buffers = WriteBuffer(*nextBuffer++, offset, count, &p.out0);
  if (TakesSecondBuffer(raster, i)) buffers &= WriteBuffer(*nextBuffer++, offset, count, &p.out1);
  if (p.levels == kEightLevels) buffers &= WriteBuffer(*nextBuffer++, contone.start / 8u, p.pixelCount / 8u, &p.out2);
  return buffers;
}

}  // namespace

int32_t PlaneSetup(World* world) {
  const OutputRaster* raster = world->currentOutputRow;
  const uint16_t dyeCount = RasterDyeCount(raster);
  const bool sixDyeProduct = world->config.productType == kSixDyeProduct && raster->dyeCount == kMaxDyes;

  world->outputRowCounter = world->outputRowCounter == kOutputRowWrap ? 0 : world->outputRowCounter + 1;
  const int16_t parity = (world->outputRowCounter & 1) ? 1 : 0;

  uint8_t kindPlane[kKindCount];
  std::fill(std::begin(kindPlane), std::end(kindPlane), kNoPlane);
  OutputBuffer* nextBuffer = raster->buffers;
  bool nullBuffer = false;
  bool tablesMissing = false;

  for (uint16_t i = 0; i < dyeCount; ++i) {
    HalftonePlane& p = world->planes[i];
    const uint32_t kind = static_cast<uint32_t>(raster->dyes[i].kind);
    const bool known = kind < kKindCount;
    if (known && (kind == kCyanHigh || kind == kCyanLow || kind == kMagentaHigh || kind == kMagentaLow))
      kindPlane[kind] = static_cast<uint8_t>(i);
    SetUpPlane(world, i, sixDyeProduct, parity);

    bool missing = !world->colorantRows[i].buffer;
    if (known && kKindGroups[kind].halftoned)
      missing = TakeGroupTables(world, p, kKindGroups[kind], RowsDoubled(world, raster, i)) || missing;
    else
      p.skip = 1;  // K Low and Y Low planes, and kinds the library does not know
    if (!missing && TablesMissing(p, FindKernel(p.kernel))) tablesMissing = true;
    if (p.pixelCount == 0 || missing) p.skip = 1;
    if (!TakeBuffers(world, i, nextBuffer)) nullBuffer = true;
  }

  if (world->halftoneMethod == kMethodSpaced && dyeCount > 1) {
    Pair(world->planes, kindPlane[kMagentaHigh], kindPlane[kCyanHigh]);
    if (sixDyeProduct) Pair(world->planes, kindPlane[kMagentaLow], kindPlane[kCyanLow]);
  }
  if (nullBuffer) return NX_ERR_EXCEPTION;
  return tablesMissing ? NX_ERR_FAILED : 0;
}

namespace {

void RunPlanes(World* world, const OutputRaster* raster, uint16_t dyeCount) {
  for (uint16_t i = 0; i < dyeCount; ++i) {
    HalftonePlane& p = world->planes[i];
    if (p.skip || !p.kernel) continue;
    RunKernel(world, i);
    if (RowsDoubled(world, raster, i)) {
      p.rowParity = p.rowParity ? 0 : 1;
      p.secondRow = 1;
      RunKernel(world, i);
    }
  }
}

// Room for the rows of every plane whose last group runs past its row.
constexpr uint32_t kBounceBytes = 16384;

// A row whose last group of samples, at several dots each, reaches past the
// host's row: the kernels write the planes that do into rows of their own
// here, and only the bytes inside the host's rows are handed on.  A pass too
// wide for the room cuts those planes to the groups that fit in their rows.
[[gnu::noinline, gnu::cold]] void RunPlanesInsideRows(World* world, const OutputRaster* raster, uint16_t dyeCount) {
  // The rows the planes that reach past theirs write, in room bytes.
  uint32_t needed = 0;
  for (uint16_t i = 0; i < dyeCount; ++i) {
    const HalftonePlane& p = world->planes[i];
    if (!RunsPastRow(world, p)) continue;
    const uint32_t written = WrittenBytes(p, DotsPerSample(world, p.kind));
    needed += (p.out0 ? written : 0) + (p.out1 && TakesSecondBuffer(raster, i) ? written : 0);
  }
  if (needed > kBounceBytes) {
    // Too wide for the room: every such plane keeps to the groups that fit in its row.
    for (uint16_t i = 0; i < dyeCount; ++i) {
      HalftonePlane& p = world->planes[i];
      if (!RunsPastRow(world, p)) continue;
      const uint32_t r = DotsPerSample(world, p.kind);
      const uint32_t inside = RowBytes(world, p.kind, r) * 8 / r;
      p.pixelCount = static_cast<uint16_t>(inside > p.startPixel ? (inside - p.startPixel) & ~kGroupMask : 0);
    }
    RunPlanes(world, raster, dyeCount);
    return;
  }

  struct Bounce {
    uint8_t** out;  // the plane's pointer, pointed at the room while the kernels run
    uint8_t* host;
    uint32_t keep;
  };
  alignas(64) uint8_t room[kBounceBytes];
  Bounce bounces[kMaxDyes * 2];
  uint32_t bounceCount = 0, used = 0;
  for (uint16_t i = 0; i < dyeCount; ++i) {
    HalftonePlane& p = world->planes[i];
    if (!RunsPastRow(world, p)) continue;
    const uint32_t r = DotsPerSample(world, p.kind);
    const uint32_t offset = uint32_t{p.startPixel} * r / 8, written = WrittenBytes(p, r);
    const uint32_t rowBytes = RowBytes(world, p.kind, r);
    const uint32_t keep = rowBytes > offset ? rowBytes - offset : 0;
    for (uint8_t** out : {&p.out0, &p.out1}) {
      if (out == &p.out1 && !TakesSecondBuffer(raster, i)) break;
      if (!*out) continue;
      std::memset(room + used, 0, written);
      bounces[bounceCount++] = {out, *out, keep};
      *out = room + used;
      used += written;
    }
  }
  RunPlanes(world, raster, dyeCount);
  for (uint32_t b = 0; b < bounceCount; ++b) {
    const Bounce& bounce = bounces[b];
    for (uint32_t k = 0; k < bounce.keep; ++k) bounce.host[k] |= (*bounce.out)[k];
    *bounce.out = bounce.host;
  }
}

}  // namespace

void KernelPass(World* world) {
  const OutputRaster* raster = world->currentOutputRow;
  const uint16_t dyeCount = RasterDyeCount(raster);
  for (uint16_t i = 0; i < dyeCount; ++i) {
    if (RunsPastRow(world, world->planes[i])) {
      RunPlanesInsideRows(world, raster, dyeCount);
      return;
    }
  }
  RunPlanes(world, raster, dyeCount);
}

}  // namespace tarvisk
