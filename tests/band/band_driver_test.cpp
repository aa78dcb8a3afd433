// The band driver on hand-built Worlds, with a converter that records what
// the driver set for every output row and the shared test host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "band_support.h"
#include "common/test_host.h"
#include "config/config.h"

namespace bandtest {
namespace {

using testhost::Host;
using testhost::Slot;

// A configured World of KCMY input with a page open, at a given geometry
// and halftone method, converting through a RecordingConverter.
class DriverWorld {
 public:
  DriverWorld(int32_t method, int32_t dyeSetKind, uint16_t width, uint16_t kYRatio = 1, uint16_t matrixId = 102) {
    w.Geometry(dyeSetKind, width, 1, 1, kYRatio, 1);
    World& world = *w.get();
    world.halftoneMethod = method;
    world.blackPlaneFlag = 1;
    world.processorCode = kCpuPentium;
    world.config.inputFormat = NX_INPUT_KCMY;
    world.config.inputXRes = world.config.inputYRes = 300;
    const int dyes = world.config.dyeCount;
    const int32_t kinds[6] = {0, 2, 4, 6, 3, 5};
    for (int i = 0; i < dyes; ++i) {
      world.storedDyes[i] = testhost::Dye(kinds[i], 2, 300, static_cast<uint16_t>(300 * (i == 0 ? kYRatio : 1)));
      world.dyeRoles.role[i] = static_cast<uint16_t>(i);
    }
    world.config.dyes = world.storedDyes;
    w.RowBuffers();
    if (method == 1 || (method >= 3 && method <= 6)) w.DiffusionRows();
    w.Matrix(matrixId);
    // The noise and tone tables a tone-table diffusion configuration loads.
    if (method == 1 || method == 5 || method == 6) {
      EXPECT_EQ(FindTable(kTableType, 121, &world.noiseTable), 0);
      for (TableHandle& tone : world.toneTables) EXPECT_EQ(FindTable(kTableType, 703, &tone), 0);
    }
    world.converter = &converter;
    world.configured = 1;
    world.jobState = 2;
    world.pageState = 2;
    world.firstBandPending = 1;
    world.htcb = host.Callbacks();
    host.layout = testhost::LayoutFor(world.config);
    // Matrix row 0, as the driver finds it past the header.
    const void* m = nullptr;
    EXPECT_EQ(LockTable(world.matrix, &m), 0);
    converter.matrixRows = static_cast<const uint8_t*>(m) + (world.splitResolutionMode ? 4 : 5);
  }
  ~DriverWorld() { w->converter = nullptr; }

  // A KCMY row with ink in [first, first + count) of every plane.
  void AddRow(uint16_t first, uint16_t count) {
    const uint16_t width = w->config.maxInputWidth;
    std::vector<uint8_t> plane(width, 0);
    for (uint32_t x = first; x < uint32_t{first} + count && x < width; ++x) plane[x] = static_cast<uint8_t>(40 + x);
    host.rows.push_back(testhost::KcmyRow(plane, plane, plane, plane));
  }
  void AddBlankRow() { host.rows.push_back(testhost::BlankKcmyRow(w->config.maxInputWidth, w->config.maxInputWidth)); }

  int32_t Band(uint32_t rows) { return HalfToneBand(w.get(), rows, host.Context()); }

  bool Unlocked() {
    const BandTables& t = w->bandTables;
    for (int i = 0; i < kMaxDyes; ++i)
      if (w->colorantRows[i].buffer) return false;
    for (int g = 0; g < kGroupCount; ++g)
      if (t.errorRowBases[g] || t.errorRows[g] || t.distanceRowBases[g]) return false;
    return !t.noiseTable && !t.toneTables[0];
  }

  HandWorld w;
  Host host;
  RecordingConverter converter;
};

TEST(BandDriver, RefusedWithoutPageAndConfiguration) {
  DriverWorld d(0, 2, 32);
  d.AddRow(0, 8);
  d.w->pageState = 0;
  d.w->configured = 0;
  EXPECT_EQ(d.Band(1), NX_ERR_FAILED);
  EXPECT_EQ(d.host.Calls(Slot::GetKCMYInput), 0u);
  EXPECT_EQ(d.w->firstBandPending, 1);
  // Either one is enough to go on.
  d.w->configured = 1;
  EXPECT_EQ(d.Band(1), 0);
  EXPECT_EQ(d.host.output.size(), 1u);
}

// A page open on a World that holds no configuration has no matrix to read.
TEST(BandDriver, OpenPageWithoutTablesIsTheGuardsException) {
  HandWorld w;
  w->pageState = 2;
  Host host;
  w->htcb = host.Callbacks();
  EXPECT_EQ(HalfToneBand(w.get(), 0, host.Context()), NX_ERR_EXCEPTION);
}

TEST(BandDriver, ZeroRowsStillResetsThePageAndBuildsThePalette) {
  DriverWorld d(1, 3, 16);  // six dyes: the palette needs no colour table
  d.w->config.inputFormat = NX_INPUT_RGB_INDEX8;
  d.w->bandRowCounter = 40;
  FillBlock<int16_t>(d.w->errorRows[GroupCyan], 5);
  EXPECT_EQ(d.Band(0), 0);
  EXPECT_EQ(d.w->bandRowCounter, 0u);
  EXPECT_EQ(d.w->firstBandPending, 0);
  EXPECT_EQ(d.w->paletteState, 2);
  EXPECT_EQ(d.host.Calls(Slot::GetPaletteEntry), 256u);
  EXPECT_EQ(BlockContents<int16_t>(d.w->errorRows[GroupCyan])[3], 0);
  EXPECT_TRUE(d.Unlocked());
  // The palette is fetched once per page.
  EXPECT_EQ(d.Band(0), 0);
  EXPECT_EQ(d.host.Calls(Slot::GetPaletteEntry), 256u);
}

// Matrix rows per output row: (bandRowCounter + phase) mod period, black
// scaled by the K y-ratio when black rows are doubled, and its second row one
// further.  Matrix 102: period 128, stride 128, phases 32, 0, 64.
TEST(BandDriver, MatrixRowsOfEveryOutputRow) {
  for (uint16_t kY : {1, 2}) {
    DriverWorld d(0, 2, 32, kY);
    d.w->firstBandPending = 0;
    d.w->bandRowCounter = 93;
    for (int r = 0; r < 4; ++r) d.AddRow(0, 16);
    ASSERT_EQ(d.Band(4), 0);
    ASSERT_EQ(d.converter.rows.size(), 4u);
    for (uint32_t r = 0; r < 4; ++r) {
      const RowSnapshot& s = d.converter.rows[r];
      const uint32_t n = 93 + r;
      EXPECT_EQ(s.bandRowCounter, n);
      EXPECT_EQ(s.rowK, int64_t{((kY * n + 32) % 128) * 128}) << "kY " << kY << " row " << n;
      EXPECT_EQ(s.rowK2, kY == 2 ? int64_t{((2 * n + 33) % 128) * 128} : -1) << "row " << n;
      EXPECT_EQ(s.rowC, int64_t{(n % 128) * 128}) << "row " << n;
      EXPECT_EQ(s.rowM, int64_t{((n + 64) % 128) * 128}) << "row " << n;
      EXPECT_EQ(s.phaseK, 32);
      EXPECT_EQ(s.phaseC, 0);
      EXPECT_EQ(s.phaseM, 64);
    }
    EXPECT_EQ(d.w->bandRowCounter, 97u);
  }
}

// The first band of a page restarts the row sequence; later bands continue it.
TEST(BandDriver, BandsContinueThePage) {
  DriverWorld d(0, 2, 32);
  d.w->bandRowCounter = 17;
  for (int r = 0; r < 5; ++r) d.AddRow(8, 8);
  ASSERT_EQ(d.Band(2), 0);
  ASSERT_EQ(d.Band(3), 0);
  std::vector<uint32_t> counters;
  for (const RowSnapshot& s : d.converter.rows) counters.push_back(s.bandRowCounter);
  EXPECT_EQ(counters, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

// Blank rows are fetched, their output rows obtained and handed back
// untouched, and the row sequence advances for each.
TEST(BandDriver, BlankRowsHandedBackUntouched) {
  DriverWorld d(0, 2, 32);
  d.AddRow(0, 32);
  d.AddBlankRow();
  d.AddBlankRow();
  d.AddRow(8, 8);
  ASSERT_EQ(d.Band(4), 0);
  ASSERT_EQ(d.host.output.size(), 4u);
  EXPECT_EQ(d.converter.rows.size(), 2u) << "blank rows are not converted";
  EXPECT_EQ(d.converter.rows[1].bandRowCounter, 3u);
  for (int r : {1, 2}) {
    for (const testhost::CapturedBuffer& b : d.host.output[r].buffers) {
      EXPECT_EQ(b.offset, testhost::kUntouched);
      EXPECT_EQ(b.count, testhost::kUntouched);
      EXPECT_TRUE(std::all_of(b.bytes.begin(), b.bytes.end(), [](uint8_t v) { return v == 0; }));
    }
  }
  EXPECT_NE(d.host.output[0].buffers[0].offset, testhost::kUntouched);
  EXPECT_TRUE(d.host.problems.empty()) << d.host.problems.front();
}

// Every input row of a one-dye World yields K y-ratio output rows.
TEST(BandDriver, OutputRowsPerInputRow) {
  DriverWorld d(0, 0, 16, 2);
  d.AddRow(0, 8);
  d.AddBlankRow();
  d.AddRow(0, 16);
  ASSERT_EQ(d.Band(3), 0);
  EXPECT_EQ(d.host.output.size(), 6u);
  EXPECT_EQ(d.converter.rows.size(), 4u);
  EXPECT_EQ(d.w->bandRowCounter, 6u);
}

// The span of each row reaches the converter; error-diffusion methods move
// its start one group left.
TEST(BandDriver, SpanOfEveryRow) {
  struct Case {
    int32_t method;
    uint16_t first, count;
    uint16_t width;
    int32_t offset;
  } cases[] = {{0, 19, 10, 16, 16}, {1, 19, 10, 24, 8}, {1, 3, 4, 8, 0}, {0, 40, 24, 24, 40}};
  for (const Case& c : cases) {
    DriverWorld d(c.method, 2, 64);
    d.converter.value = 0;
    d.AddRow(c.first, c.count);
    ASSERT_EQ(d.Band(1), 0);
    ASSERT_EQ(d.converter.rows.size(), 1u);
    EXPECT_EQ(d.converter.rows[0].spanWidth, c.width) << c.method << " " << c.first;
    EXPECT_EQ(d.converter.rows[0].spanByteOffset, c.offset) << c.method << " " << c.first;
    EXPECT_EQ(d.converter.rows[0].spanFirstSample, c.offset) << c.method << " " << c.first;
    if (c.method == 1) {
      EXPECT_EQ(d.converter.rows[0].errorIndex[GroupMagenta], c.offset);
    }
  }
}

// A host that asks for the tables to be released around every hand-back
// gets the diffusion rows back at the span for the rest of the input row.
TEST(BandDriver, RelockKeepsTheRowsAtTheSpan) {
  for (int32_t release : {0, 1}) {
    DriverWorld d(1, 2, 64);
    d.w->cYRatio = 3;  // three output rows per input row
    d.converter.value = 0;
    d.host.layout = testhost::LayoutFor(d.w->config);
    d.host.releaseAnswer = release;
    testhooks::SetMoveOnLock(true);
    d.AddRow(20, 12);
    d.AddRow(44, 4);
    ASSERT_EQ(d.Band(2), 0);
    testhooks::SetMoveOnLock(false);
    ASSERT_EQ(d.converter.rows.size(), 6u);
    for (int r = 0; r < 6; ++r) {
      const int64_t start = r < 3 ? 8 : 32;
      for (Group g : {GroupBlack, GroupCyan, GroupMagenta, GroupYellow})
        EXPECT_EQ(d.converter.rows[r].errorIndex[g], start) << "release " << release << " row " << r << " group " << g;
    }
    EXPECT_EQ(d.host.Calls(Slot::QueryRelease), 6u);
    EXPECT_TRUE(d.Unlocked());
  }
}

// Every host failure ends the band at once with the host's status; rows
// already handed back stay so, a row obtained but not handed back is not.
TEST(BandDriver, HostFailuresEndTheBand) {
  struct Case {
    const char* what;
    Slot slot;
    uint32_t call;
    int32_t status;
    uint32_t inputCalls, handedBack;
  } cases[] = {
      {"input row 3", Slot::GetKCMYInput, 3, -5, 3, 2},
      {"output row 2", Slot::GetOutputRaster, 2, -6, 2, 1},
      {"hand-back of row 2", Slot::PutOutputRaster, 2, -7, 2, 2},
      {"positive answers are no failure", Slot::GetKCMYInput, 1, 12, 4, 4},
  };
  for (const Case& c : cases) {
    DriverWorld d(0, 2, 32);
    for (int r = 0; r < 4; ++r) d.AddRow(0, 24);
    d.host.FailAt(c.slot, c.call, c.status);
    EXPECT_EQ(d.Band(4), c.status > 0 ? 0 : c.status) << c.what;
    EXPECT_EQ(d.host.Calls(Slot::GetKCMYInput), c.inputCalls) << c.what;
    EXPECT_EQ(d.host.Calls(Slot::PutOutputRaster), c.handedBack) << c.what;
    EXPECT_TRUE(d.Unlocked()) << c.what;
  }
}

// What the guard would report on the original platform: a null slot about to
// be called, a null record from the host, input data missing, no
// diagnostics block.
TEST(BandDriver, NullsAreTheGuardsException) {
  struct Case {
    const char* what;
    void (*spoil)(DriverWorld&);
    uint32_t handedBack;
  } cases[] = {
      {"no input slot", [](DriverWorld& d) { d.w->htcb.GetKCMYInput = nullptr; }, 0},
      {"no output slot", [](DriverWorld& d) { d.w->htcb.GetOutputRaster = nullptr; }, 0},
      {"no hand-back slot", [](DriverWorld& d) { d.w->htcb.PutOutputRaster = nullptr; }, 0},
      {"no release slot", [](DriverWorld& d) { d.w->htcb.QueryRelease = nullptr; }, 0},
      {"null output record", [](DriverWorld& d) { d.host.nullRasterAt = 2; }, 1},
      {"null dye array", [](DriverWorld& d) { d.host.layout.dyes.clear(); }, 0},
      {"no converter", [](DriverWorld& d) { d.w->converter = nullptr; }, 0},
      {"no diagnostics", [](DriverWorld& d) { d.w->diagnostics = nullptr; }, 0},
      {"null plane data", [](DriverWorld& d) { d.host.rows[1].planes[2].nullData = true; }, 1},
  };
  for (const Case& c : cases) {
    DriverWorld d(0, 2, 32);
    for (int r = 0; r < 3; ++r) d.AddRow(0, 24);
    c.spoil(d);
    EXPECT_EQ(d.Band(3), NX_ERR_EXCEPTION) << c.what;
    if (d.w->htcb.PutOutputRaster) {
      EXPECT_EQ(d.host.Calls(Slot::PutOutputRaster), c.handedBack) << c.what;
    }
    EXPECT_TRUE(d.Unlocked()) << c.what;
  }
}

TEST(BandDriver, InputFormatsWithoutACallback) {
  for (int32_t format : {int32_t{NX_INPUT_RGB32}, int32_t{NX_INPUT_BGR24}, 6, -1}) {
    DriverWorld d(0, 2, 32);
    d.AddRow(0, 8);
    d.w->config.inputFormat = format;
    EXPECT_EQ(d.Band(1), NX_ERR_FAILED) << format;
    EXPECT_EQ(d.Band(0), 0) << format << ": no row, nothing refused";
    EXPECT_TRUE(d.Unlocked());
  }
}

// The input-row counter is 32 bits wide: a band of more than 65534 rows is
// processed in full.
TEST(BandDriver, BandsLongerThan65534Rows) {
  DriverWorld d(0, 0, 8);
  constexpr uint32_t kRows = 70000;
  d.host.rows.reserve(kRows);
  for (uint32_t r = 0; r < kRows; ++r) {
    if (r % 5000 == 4999)
      d.AddRow(0, 8);
    else
      d.AddBlankRow();
  }
  ASSERT_EQ(d.Band(kRows), 0);
  EXPECT_EQ(d.host.Calls(Slot::GetKCMYInput), kRows);
  EXPECT_EQ(d.host.Calls(Slot::PutOutputRaster), kRows);
  EXPECT_EQ(d.converter.rows.size(), kRows / 5000);
  EXPECT_EQ(d.w->bandRowCounter, kRows);
  EXPECT_EQ(d.converter.rows.back().bandRowCounter, kRows - 1);
}

// The diagnostics hooks run only where their switches are on: the two
// timers around the conversion and the halftoning of every non-blank row, the
// input capture for every row once the first non-blank one came.
TEST(BandDriver, DiagnosticsHooks) {
  DriverWorld d(0, 2, 32);
  Timer pixel{}, halftone{};
  DiagnosticsBlock* diag = d.w.diagnostics();
  diag->pixelTimer = &pixel;
  diag->halftoneTimer = &halftone;
  diag->timingOn = 1;
  d.AddBlankRow();
  ASSERT_EQ(d.Band(1), 0);
  EXPECT_EQ(pixel.state, 0u) << "a blank row is neither converted nor halftoned";
  EXPECT_EQ(halftone.state, 0u);
  d.AddRow(0, 16);
  ASSERT_EQ(d.Band(1), 0);
  EXPECT_EQ(pixel.state, 2u);
  EXPECT_EQ(halftone.state, 2u);

  const std::string path = ::testing::TempDir() + "band_capture.inp";
  RemoveFile(path.c_str());
  diag->timingOn = 0;
  diag->captureFile = FileOpen(path.c_str(), kFileReadWrite, 1);
  ASSERT_NE(diag->captureFile, 0);
  diag->rasterCaptureOn = 1;
  d.AddBlankRow();
  d.AddRow(8, 8);
  d.AddBlankRow();
  d.AddRow(0, 32);
  ASSERT_EQ(d.Band(4), 0);
  FileClose(diag->captureFile);
  diag->captureFile = 0;
  diag->rasterCaptureOn = 0;
  // An 11-byte header, then three rows of the cyan plane's width (the leading
  // blank row of the job is left out).
  const FileHandle file = FileOpen(path.c_str(), kFileRead, 0);
  ASSERT_NE(file, 0);
  std::vector<uint8_t> bytes(200);
  EXPECT_EQ(FileRead(file, bytes.data(), 200), 11 + 3 * 32);
  FileClose(file);
  RemoveFile(path.c_str());
}

}  // namespace
}  // namespace bandtest
