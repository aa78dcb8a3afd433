// The band driver: for one band of input rows it locks every table, pulls
// each row from the host, finds its span, keeps the diffusion rows in step,
// and for every output row the input row yields asks the host for an
// OutputRaster, picks the threshold-matrix rows, converts, halftones and
// hands the row back.  Blank rows are handed back untouched.
#include <cstring>

#include "core/world.h"
#include "band/band.h"
#include "band/rows.h"
#include "color/converter.h"
#include "diag/diagnostics.h"

namespace tarvisk {

namespace {

constexpr uint32_t kRowsPerDoubledRecord = 2;  // black rows of a record whose black rows are doubled

// The threshold-matrix header: period - 1, the stride byte (absent in the
// split-resolution mode), then the black, cyan and magenta phases.
struct MatrixLayout {
  uint32_t period;
  uint32_t stride;
  uint32_t phaseK, phaseC, phaseM;
  const uint8_t* rows;  // row 0
};

MatrixLayout ReadMatrixHeader(World* world, const uint8_t* m) {
  BandTables& t = world->bandTables;
  MatrixLayout layout{};
  t.matrixLast = *m++;
  layout.period = t.matrixLast + 1u;
  if (!world->splitResolutionMode) {
    t.matrixStride = *m++;
    layout.stride = t.matrixStride;
  } else {
    layout.stride = layout.period;
  }
  layout.phaseK = *m++;
  layout.phaseC = *m++;
  layout.phaseM = *m++;
  layout.rows = m;
  return layout;
}

// The library's own records, one per input format; the host fills them.
struct InputRecords {
  RGBChunkyRowInput chunky;
  RGBIndex8Input index8;
  RGB24Input rgb24;
  KCMYInput kcmy;
};

struct FetchedRow {
  const void* record;
  InputPlane* planes;
  Span span;
  int32_t sampleStride;  // plane 0, or the cyan plane of KCMY input
};

bool AnyNullData(const InputPlane* planes, int count) {
  for (int k = 0; k < count; ++k)
    if (!planes[k].data) return true;
  return false;
}

// The formats whose row is one plane: palette indexes and interleaved RGB.
template <class Record>
int32_t FetchOnePlane(World* world, int32_t (*get)(Record*, void*), Record& record,
                      Span (*findSpan)(const World*, const Record*), void* hostContext, FetchedRow* row) {
  if (!get) return NX_ERR_EXCEPTION;
  const int32_t status = get(&record, hostContext);
  if (Failed(status)) return status;
  InputPlane* planes = record.planes;
  ClampInputPlanes(world, planes, 1, false);
  if (planes[0].count > 0 && !planes[0].data) return NX_ERR_EXCEPTION;
  *row = {&record, planes, findSpan(world, &record), planes[0].stride};
  return 0;
}

// Fetch the next input row through the slot of the configured input format
// and find its span.  The record is the library's: the host's sizes are cut
// to the library's buffers before anything reads them.
int32_t FetchRow(World* world, InputRecords& records, void* hostContext, FetchedRow* row) {
  const HTCB& htcb = world->htcb;
  int32_t status;
  switch (world->config.inputFormat) {
    case NX_INPUT_RGB_CHUNKY_ROW: {
      if (!htcb.GetRGBChunkyRowInput) return NX_ERR_EXCEPTION;
      status = htcb.GetRGBChunkyRowInput(&records.chunky, hostContext);
      if (Failed(status)) return status;
      InputPlane* planes = records.chunky.planes;
      ClampInputPlanes(world, planes, 3, false);
      if (int32_t{planes[0].count} + planes[1].count + planes[2].count > 0 && AnyNullData(planes, 3))
        return NX_ERR_EXCEPTION;
      *row = {&records.chunky, planes, FindSpanChunky(world, &records.chunky), planes[0].stride};
      return 0;
    }
    case NX_INPUT_RGB_INDEX8:
      return FetchOnePlane(world, htcb.GetRGBIndex8Input, records.index8, FindSpanIndex8, hostContext, row);
    case NX_INPUT_RGB24:
      return FetchOnePlane(world, htcb.GetRGB24Input, records.rgb24, FindSpanRgb24, hostContext, row);
    case NX_INPUT_KCMY: {
      if (!htcb.GetKCMYInput) return NX_ERR_EXCEPTION;
      status = htcb.GetKCMYInput(&records.kcmy, hostContext);
      if (Failed(status)) return status;
      InputPlane* planes = records.kcmy.planes;
      ClampInputPlanes(world, planes, 4, true);
      *row = {&records.kcmy, planes, FindSpanKcmy(world, &records.kcmy), planes[1].stride};
      if (row->span.start != -1) {
        // The copy reads every plane that has a contone row to go to.
        for (int k = 0; k < 4; ++k)
          if (world->colorantRows[k].buffer && planes[k].width > 0 && !planes[k].data) return NX_ERR_EXCEPTION;
      }
      return 0;
    }
    default:
      return NX_ERR_FAILED;
  }
}

// Input raster capture, right after the row's span is known.
void CaptureInput(World* world, const FetchedRow& row) {
  DiagnosticsBlock* diag = world->diagnostics;
  if (!diag->rasterCaptureOn) return;
  CaptureHeader(diag, &world->config);
  const bool blank = row.span.start == -1;
  const InputPlane* p = row.planes;
  switch (world->config.inputFormat) {
    case NX_INPUT_RGB_CHUNKY_ROW:
      CapturePlanarRow(diag, p[0].width, blank, p);
      break;
    case NX_INPUT_KCMY:
      CaptureRow(diag, p[1].width, blank, p[1].data, p[1].stride);
      break;
    default:
      CaptureRow(diag, p[0].width, blank, p[0].data, p[0].stride);
      break;
  }
}

// The band's working state.
struct Band {
  World* world;
  void* hostContext;
  const uint8_t* matrix;  // the locked ThresholdMatrix (its header)
  MatrixLayout layout;
  bool blackRowsScaled;
  int32_t cleared;
  int32_t prevEnd;
  int32_t rowStart;  // where this input row's diffusion rows are positioned
};

// Threshold-matrix rows of the current output row.
void PickMatrixRows(Band& band) {
  World* world = band.world;
  BandTables& t = world->bandTables;
  const MatrixLayout& m = band.layout;
  const uint32_t n = world->bandRowCounter;
  const int32_t kind = world->dyeSetKind;
  {
    // A record whose black rows are doubled holds black rows 2n and 2n + 1,
    // whatever the colour rows' own ratio to the input: n counts records.
    const uint32_t blackRow = band.blackRowsScaled ? kRowsPerDoubledRecord * n : n;
    t.matrixRowK = m.rows + ((blackRow + m.phaseK) % m.period) * m.stride;
    if (band.blackRowsScaled) t.matrixRowK2 = m.rows + ((blackRow + m.phaseK + 1) % m.period) * m.stride;
    t.phaseK = static_cast<uint16_t>(m.phaseK);
  }
  if (kind != kDyeSetOne) {
    t.phaseC = static_cast<uint16_t>(m.phaseC);
    t.phaseM = static_cast<uint16_t>(m.phaseM);
    t.matrixRowC = m.rows + ((n + m.phaseC) % m.period) * m.stride;
    t.matrixRowM = m.rows + ((n + m.phaseM) % m.period) * m.stride;
  }
}

// Convert and halftone one non-blank output row.
int32_t HalftoneRow(Band& band, const FetchedRow& row) {
  World* world = band.world;
  BandTables& t = world->bandTables;
  const OutputRaster* raster = world->currentOutputRow;
  if (!raster) return NX_ERR_EXCEPTION;
  if (raster->dyeCount > 0 && (!raster->dyes || !raster->buffers)) return NX_ERR_EXCEPTION;
  if (!world->converter) return NX_ERR_EXCEPTION;
  if (row.sampleStride == 0) return NX_ERR_EXCEPTION;  // the first sample is offset / stride

  PickMatrixRows(band);
  t.spanWidth = static_cast<uint16_t>(row.span.end - row.span.start);
  t.inputRecord = row.record;
  t.spanByteOffset = row.span.byteOffset;
  t.spanFirstSample = row.span.byteOffset / row.sampleStride;

  DiagnosticsBlock* diag = world->diagnostics;
  if (diag->timingOn) TimerStart(diag->pixelTimer);
  world->converter->GeneratePixels(world);
  if (diag->timingOn) TimerStop(diag->pixelTimer);
  if (diag->storeOn) {
    const InputPlane& widthPlane = world->config.inputFormat == NX_INPUT_KCMY ? row.planes[1] : row.planes[0];
    StoreStart(diag, world, widthPlane.width);
    StoreRow(diag, world->colorantRows, world->config.dyeCount);
  }

  if (diag->timingOn) TimerStart(diag->halftoneTimer);
  const int32_t status = PlaneSetup(world);
  if (status == 0) KernelPass(world);
  if (diag->timingOn) TimerStop(diag->halftoneTimer);
  return status;
}

// Every output row of one input row.
int32_t OutputRows(Band& band, const FetchedRow& row) {
  World* world = band.world;
  const HTCB& htcb = world->htcb;
  uint32_t outRows = world->dyeSetKind == kDyeSetOne ? world->kYRatio : world->cYRatio;
  while (outRows > 0) {
    if (!htcb.GetOutputRaster) return NX_ERR_EXCEPTION;
    // A host that answers success without a record leaves null, not the
    // record of the row before.
    world->currentOutputRow = nullptr;
    int32_t status = htcb.GetOutputRaster(&world->currentOutputRow, band.hostContext);
    if (Failed(status)) return status;

    if (row.span.start == -1) {
      world->bandTables.prevRowData[0] = nullptr;
      world->bandTables.prevRowBytes[0] = 0;
    } else {
      status = HalftoneRow(band, row);
      if (Failed(status)) return status;
    }

    if (!htcb.QueryRelease || !htcb.PutOutputRaster) return NX_ERR_EXCEPTION;
    const int32_t release = htcb.QueryRelease(band.hostContext);
    if (release) {
      status = BandUnlock(world, &world->bandTables, &band.matrix);
      if (Failed(status)) return status;
    }
    status = htcb.PutOutputRaster(world->currentOutputRow, band.hostContext);
    if (Failed(status)) return status;
    if (release) {
      status = BandLock(world, &world->bandTables, &band.matrix);
      if (Failed(status)) return status;
      if (!band.matrix) return NX_ERR_FAILED;
      band.layout = ReadMatrixHeader(world, band.matrix);
      // The lock starts every diffusion row at its base; the rest of this
      // input row's output rows need them at the span again.
      if (IsDiffusionMethod(world->halftoneMethod)) PositionRows(world, band.rowStart);
    }
    --outRows;
    ++world->bandRowCounter;
  }
  return 0;
}

int32_t RunBand(Band& band, uint32_t rowCount) {
  World* world = band.world;
  if (world->firstBandPending) {
    const int32_t status = PageStartReset(world);
    if (Failed(status)) {
      world->paletteState = 0;
      world->outputRowCounter = 0;
      return status;
    }
    band.cleared = 1;
    world->firstBandPending = 0;
  }

  // An unconfigured World (a page may be open without one) has no matrix to
  // read; reading it is the fault the guard would report.
  if (!band.matrix) return NX_ERR_EXCEPTION;
  band.layout = ReadMatrixHeader(world, band.matrix);
  if (world->config.inputFormat == NX_INPUT_RGB_INDEX8) {
    if (world->paletteState != kPaletteFetched) {
      const int32_t status = BuildPalette(world, band.hostContext);
      if (Failed(status)) {
        world->paletteState = 0;
        return status;
      }
    }
    world->bandTables.palette = world->palette;
  }
  // Doubled black rows take matrix rows 2n and 2n + 1 in both colour sets.
  band.blackRowsScaled =
      (world->dyeSetKind == kDyeSetFour || world->dyeSetKind == kDyeSetSix) && world->kYRatio > world->cYRatio;

  InputRecords records;
  std::memset(&records, 0, sizeof records);
  // A 32-bit row counter: a band may hold any number of rows.
  for (uint32_t r = 0; r < rowCount; ++r) {
    int32_t prevStart = 0;
    FetchedRow row{};
    int32_t status = FetchRow(world, records, band.hostContext, &row);
    if (Failed(status)) return status;
    if (!world->diagnostics) return NX_ERR_EXCEPTION;
    ForgetReusedRow(world, row.planes);
    CaptureInput(world, row);
    status = LineBufferStage(world, &row.span.start, &row.span.end, &prevStart, &band.prevEnd, &band.cleared,
                             &row.span.byteOffset, row.sampleStride);
    if (Failed(status)) return status;
    band.rowStart = row.span.start < 0 ? 0 : row.span.start;
    status = OutputRows(band, row);
    if (Failed(status)) return status;
  }
  return 0;
}

}  // namespace

int32_t HalfToneBand(World* world, uint32_t rowCount, void* hostContext) {
  if (world->pageState != kStateOpen && world->configured == 0) return NX_ERR_FAILED;
  BandTables& tables = world->bandTables;
  std::memset(&tables, 0, sizeof tables);

  Band band{};
  band.world = world;
  band.hostContext = hostContext;
  band.prevEnd = world->config.maxInputWidth;
  int32_t failure = BandLock(world, &tables, &band.matrix);
  if (!Failed(failure)) failure = RunBand(band, rowCount);
  const int32_t unlock = BandUnlock(world, &tables, &band.matrix);
  return Failed(failure) ? failure : unlock;
}

}  // namespace tarvisk
