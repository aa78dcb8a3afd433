// Input raster capture: header, palette block, leading blank rows, row
// layouts per input format.
#include <array>
#include <cstdlib>
#include <initializer_list>

#include "diag_support.h"

using namespace tarvisk;
using namespace diagtest;

namespace {

// Runs whole capture jobs against the diagnostics module and compares the resulting job.inp byte
// for byte with contents built by hand. A test opens a job with Start, writes the header with
// CaptureHeader, adds rows with CaptureRow or CapturePlanarRow, then calls Finish to close the job
// and read the file back. Header and Pattern supply the expected bytes. The input format in
// config_ has to be set before CaptureHeader, because the header is written once per job.
class CaptureTest : public DiagTest {
 protected:
  void SetUp() override {
    DiagTest::SetUp();
    config_ = {};
    config_.inputFormat = NX_INPUT_RGB24;
    // The resolutions differ, and 0x1234 has two unequal bytes, so exchanged fields or a wrong
    // byte order would show in the header.
    config_.inputXRes = 300;
    config_.inputYRes = 600;
    config_.maxInputWidth = 0x1234;
  }

  // The check is an EXPECT because GoogleTest's ASSERT macros only work in functions that return
  // void.
  std::unique_ptr<DiagnosticsBlock> Start() {
    auto diag = Init(kDiagRasterCapture, Base());
    EXPECT_EQ(diag->rasterCaptureOn, 1);
    return diag;
  }

  // Closes before reading, so the file is complete. The block itself stays with the caller, whose
  // pointer is not reset.
  Bytes Finish(std::unique_ptr<DiagnosticsBlock>& diag) {
    DiagnosticsClose(diag.get());
    return ReadFile(dir_ / "job.inp");
  }

  // The eleven header bytes: four fixed ones, the format's low byte, then both resolutions and the
  // maximum width, low byte first. 300 is 0x012C and gives 2C 01. The geometry is written out
  // here, so a change to the values in SetUp must be repeated here.
  Bytes Header(int32_t format) const {
    return {1, 2, 0, 3, static_cast<uint8_t>(format), 0x2C, 0x01, 0x58, 0x02, 0x34, 0x12};
  }

  // The step of 7 is odd, so values repeat only after 256 bytes, and i >> 8 shifts each further
  // block by one. With seed 11, byte 0 is 11 and byte 256 is 12, so a misplaced block is noticed.
  static Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
  }

  // Planes over whole byte rows, one byte per sample.
  static std::array<InputPlane, 3> Planes(std::initializer_list<const Bytes*> rows) {
    // Holds at most three rows. The planes keep bare pointers into them, so the rows must outlive
    // the capture call.
    std::array<InputPlane, 3> planes{};
    size_t i = 0;
    for (const Bytes* row : rows) {
      planes[i].data = row->data();
      planes[i].width = static_cast<uint16_t>(row->size());
      planes[i++].stride = 1;
    }
    return planes;
  }

  Configuration config_;
};

TEST_F(CaptureTest, HeaderIsWrittenOnceWithTheInputGeometry) {
  auto diag = Start();
  CaptureHeader(diag.get(), &config_);
  config_.inputXRes = 1;  // a second call writes nothing
  CaptureHeader(diag.get(), &config_);
  EXPECT_EQ(diag->captureHeaderDone, 1);
  EXPECT_EQ(Finish(diag), Header(NX_INPUT_RGB24));
}

// A job whose first three rows are white: the file holds the header, then
// row 4 and every row after it, white ones included.
TEST_F(CaptureTest, LeadingBlankRowsAreLeftOut) {
  auto diag = Start();
  CaptureHeader(diag.get(), &config_);
  // The flag alone marks a row as blank: the rows flagged here hold non-zero bytes. Rows 0 to 2
  // are dropped, and rows 3 to 6 make up the count of 4.
  const bool blank[] = {true, true, true, false, true, false, true};
  Bytes expected = Header(NX_INPUT_RGB24);
  for (size_t r = 0; r < std::size(blank); ++r) {
    const Bytes row = Pattern(5 * 3, static_cast<uint8_t>(r * 40));
    CaptureRow(diag.get(), 5, blank[r], row.data(), 3);
    if (r >= 3) expected.insert(expected.end(), row.begin(), row.end());
  }
  EXPECT_EQ(diag->capturedRows, 4);
  EXPECT_EQ(Finish(diag), expected);
}

TEST_F(CaptureTest, RowLengthFollowsTheInputFormat) {
  struct Case {
    int32_t format;
    uint16_t bytesPerPixel;
  };
  // Format 9 has no name here and is expected to take one byte per pixel, as KCMY does.
  const Case cases[] = {{NX_INPUT_RGB32, 4}, {NX_INPUT_RGB24, 3}, {NX_INPUT_BGR24, 3}, {NX_INPUT_KCMY, 1}, {9, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    config_.inputFormat = c.format;
    // job.inp is not removed between cases, so the comparison also requires every new job to start
    // the file afresh.
    auto diag = Start();
    CaptureHeader(diag.get(), &config_);
    EXPECT_EQ(diag->captureBytesPerPixel, c.bytesPerPixel);
    const Bytes row = Pattern(9 * c.bytesPerPixel, static_cast<uint8_t>(c.format));
    CaptureRow(diag.get(), 9, false, row.data(), c.bytesPerPixel);
    Bytes expected = Header(c.format);
    expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(Finish(diag), expected);
  }
}

// Samples further apart than a pixel are gathered one pixel at a time.
TEST_F(CaptureTest, StridedRowsAreWrittenPixelByPixel) {
  for (int32_t stride : {4, 7, -3}) {
    SCOPED_TRACE(stride);
    auto diag = Start();
    CaptureHeader(diag.get(), &config_);
    const uint16_t width = 1500;  // more than one gathering buffer
    // Large enough for the widest stride: the last pixel starts at 1499 * 7 = 10493 and ends two
    // bytes later, within 10508.
    const Bytes source = Pattern(width * 7 + 8, 11);
    // A negative stride starts at the last pixel, byte 4497, and walks back to byte 0. The three
    // bytes inside a pixel are still read forwards.
    const uint8_t* first = stride > 0 ? source.data() : source.data() + (width - 1) * 3;
    CaptureRow(diag.get(), width, false, first, stride);
    Bytes expected = Header(NX_INPUT_RGB24);
    for (int k = 0; k < width; ++k)
      for (int b = 0; b < 3; ++b) expected.push_back(first[k * stride + b]);
    EXPECT_EQ(Finish(diag), expected);
  }
}

// A row longer than the file layer's 16-bit count goes out whole.
TEST_F(CaptureTest, RowsLongerThanOneFileWriteAreComplete) {
  auto diag = Start();
  CaptureHeader(diag.get(), &config_);
  // 30000 pixels of three bytes are 90000 bytes, more than the 65535 a 16-bit count can express.
  const uint16_t width = 30000;
  const Bytes row = Pattern(width * 3, 3);
  CaptureRow(diag.get(), width, false, row.data(), 3);
  const Bytes file = Finish(diag);
  // The size must be right before the comparison below, which would otherwise read past the end of
  // a short file.
  ASSERT_EQ(file.size(), 11u + row.size());
  EXPECT_TRUE(std::equal(row.begin(), row.end(), file.begin() + 11));
}

TEST_F(CaptureTest, PlanarRowsHoldTheThreePlanesInOrder) {
  config_.inputFormat = NX_INPUT_RGB_CHUNKY_ROW;
  auto diag = Start();
  CaptureHeader(diag.get(), &config_);
  Bytes expected = Header(NX_INPUT_RGB_CHUNKY_ROW);
  const bool blank[] = {true, false, true};
  for (int r = 0; r < 3; ++r) {
    const Bytes red = Pattern(40, static_cast<uint8_t>(r)), green = Pattern(40, static_cast<uint8_t>(100 + r)),
                blue = Pattern(40, static_cast<uint8_t>(200 + r));
    // Each plane offers 40 samples but only 37 are asked for, so the last three must not reach the
    // file. The array returned by Planes lives until the end of this statement, which covers the
    // call.
    CapturePlanarRow(diag.get(), 37, blank[r], Planes({&red, &green, &blue}).data());
    if (r == 0) continue;
    for (const Bytes* plane : {&red, &green, &blue})
      expected.insert(expected.end(), plane->begin(), plane->begin() + 37);
  }
  EXPECT_EQ(Finish(diag), expected);
}

// Each plane is read at its own stride and no further than its own width;
// the file keeps `width` bytes per plane, zeros past a narrower plane.
TEST_F(CaptureTest, PlanarRowsAreReadAtEachPlanesStrideAndWidth) {
  config_.inputFormat = NX_INPUT_RGB_CHUNKY_ROW;
  struct Case {
    int32_t stride[3];
    uint16_t width[3];
  };
  // Stride 0 repeats one sample, a negative stride reads backwards, and a plane of width 0 yields
  // 20 zeros.
  const Case cases[] = {{{2, -1, 0}, {20, 20, 20}}, {{1, 3, -2}, {20, 12, 0}}, {{1, 1, 1}, {20, 20, 20}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stride[0] * 100 + c.stride[1] * 10 + c.stride[2]);
    auto diag = Start();
    CaptureHeader(diag.get(), &config_);
    std::array<InputPlane, 3> planes{};
    std::array<Bytes, 3> laid;
    Bytes expected = Header(NX_INPUT_RGB_CHUNKY_ROW);
    for (int i = 0; i < 3; ++i) {
      // Exactly the bytes the declared samples occupy.
      const int32_t stride = c.stride[i];
      const uint16_t width = c.width[i];
      // Stride 2 and width 20 need 19 * 2 + 1 = 39 bytes. Nothing is added, so a memory checker
      // can catch a read past the last sample. A plane of width 0 still gets one byte, which keeps
      // its pointer valid.
      laid[i] = Pattern(width ? size_t(width - 1) * size_t(std::abs(stride)) + 1 : 1, static_cast<uint8_t>(40 * i));
      const uint8_t* origin = laid[i].data() + (stride < 0 ? laid[i].size() - 1 : 0);
      planes[i] = InputPlane{origin, width, 0, width, 0, stride};
      for (int k = 0; k < 20; ++k) expected.push_back(k < width ? origin[k * stride] : 0);
    }
    CapturePlanarRow(diag.get(), 20, false, planes.data());
    EXPECT_EQ(Finish(diag), expected);
  }
}

// A row without pixel data of its own keeps its length in zero bytes.
TEST_F(CaptureTest, RowWithoutDataIsWrittenAsZeros) {
  config_.inputFormat = NX_INPUT_KCMY;
  auto diag = Start();
  CaptureHeader(diag.get(), &config_);
  const Bytes row = Pattern(6, 1);
  CaptureRow(diag.get(), 6, false, row.data(), 1);
  CaptureRow(diag.get(), 5000, false, nullptr, 0);
  Bytes expected = Header(NX_INPUT_KCMY);
  expected.insert(expected.end(), row.begin(), row.end());
  expected.resize(expected.size() + 5000, 0);
  EXPECT_EQ(Finish(diag), expected);
}

// Palette input: the header carries the 256 answers of the host.
TEST_F(CaptureTest, PaletteHeaderIs11Plus2057Bytes) {
  config_.inputFormat = NX_INPUT_RGB_INDEX8;
  auto diag = Start();
  // Must be filled before CaptureHeader, which writes the palette out. The odd factor makes all
  // 256 entries different.
  for (uint32_t i = 0; i < 256; ++i) diag->capturePalette[i] = 0x9E3779B9u * (i + 1);
  CaptureHeader(diag.get(), &config_);
  const Bytes file = Finish(diag);
  ASSERT_EQ(file.size(), 11u + 2057u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 11), Header(NX_INPUT_RGB_INDEX8));
  EXPECT_EQ(file[11], 10);
  for (int i = 12; i < 20; ++i) EXPECT_EQ(file[i], 0) << i;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t entry = 0x9E3779B9u * (i + 1);
    const uint8_t b1 = static_cast<uint8_t>(entry >> 8), b2 = static_cast<uint8_t>(entry >> 16),
                  b3 = static_cast<uint8_t>(entry >> 24);
    // Each entry takes eight bytes: a zero, the index, then the upper three bytes of the value,
    // each doubled. Entry 0, 0x9E3779B9, gives 0, 0, 79, 79, 37, 37, 9E, 9E in hexadecimal; its
    // low byte B9 is not stored.
    const Bytes want = {0, static_cast<uint8_t>(i), b1, b1, b2, b2, b3, b3};
    EXPECT_EQ(Bytes(file.begin() + 20 + 8 * i, file.begin() + 28 + 8 * i), want) << "entry " << i;
  }
}

// The row count is 16 bits: after 65535 written rows it is 0 again, and
// leading blank rows are left out again until the next non-blank row.
TEST_F(CaptureTest, RowCountWrapsAndBlankSkippingResumes) {
  auto diag = Start();
  CaptureHeader(diag.get(), &config_);
  const Bytes a = Pattern(3, 1), b = Pattern(3, 50), c = Pattern(3, 99);
  CaptureRow(diag.get(), 1, false, a.data(), 3);
  diag->capturedRows = 65535;  // as after 65535 rows
  // Written although blank, because the count is not 0 yet; this row then wraps it from 65535 to
  // 0.
  CaptureRow(diag.get(), 1, true, b.data(), 3);
  EXPECT_EQ(diag->capturedRows, 0);
  CaptureRow(diag.get(), 1, true, c.data(), 3);  // left out
  CaptureRow(diag.get(), 1, false, c.data(), 3);
  Bytes expected = Header(NX_INPUT_RGB24);
  for (const Bytes* row : {&a, &b, &c}) expected.insert(expected.end(), row->begin(), row->end());
  EXPECT_EQ(Finish(diag), expected);
}

TEST_F(CaptureTest, NothingIsWrittenWhenTheCaptureIsOff) {
  auto diag = Init(kDiagConfigDump, Base());
  const Bytes row = Pattern(12, 5);
  CaptureHeader(diag.get(), &config_);
  CaptureRow(diag.get(), 4, false, row.data(), 3);
  CapturePlanarRow(diag.get(), 4, false, Planes({&row, &row, &row}).data());
  EXPECT_EQ(diag->capturedRows, 0);
  DiagnosticsClose(diag.get());
  // job.cfg belongs to the dump that was switched on; no job.inp may appear beside it.
  EXPECT_EQ(Listing(), std::set<std::string>{"job.cfg"});
}

TEST_F(CaptureTest, FailedWriteSwitchesTheCaptureOff) {
  // On Linux /dev/full opens normally but fails each write for lack of space, so the error comes
  // with the header and not in Start.
  fs::create_symlink("/dev/full", dir_ / "job.inp");
  auto diag = Start();
  CaptureHeader(diag.get(), &config_);
  EXPECT_EQ(diag->rasterCaptureOn, 0);
  EXPECT_EQ(diag->captureFile, 0);
  const Bytes row = Pattern(12, 5);
  CaptureRow(diag.get(), 4, false, row.data(), 3);
  // Finish is not used here, since reading /dev/full returns zeros without end.
  DiagnosticsClose(diag.get());
}

}  // namespace
