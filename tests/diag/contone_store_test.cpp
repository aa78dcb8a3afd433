// Contone image capture: the image a job stores and the file it leaves.
#include <array>

#include "core/world.h"
#include "diag/image_store.h"
#include "diag_support.h"

using namespace tarvisk;
using namespace diagtest;

namespace {

// Feeds contone rows to the image store and checks the image that closing the job leaves in
// job.ipp. A Geometry is turned into a World, from which the first StoreStart derives the image's
// planes and size; later calls in the same job keep that store. StoreRow then copies the span of
// each dye into its part of the image row. DiagnosticsClose trims the height to the rows stored
// and appends the image to the file. MakeRows produces the input and Expected works out which
// bytes of it must arrive.
struct Geometry {
  int32_t dyeSetKind;
  uint16_t kXRes, kYRes, cXRes, cYRes;
  uint16_t kXRatio, cXRatio;
};

class ContoneStoreTest : public DiagTest {
 protected:
  // Sets only the dye set, resolutions and ratios. The test owns the world, and StoreStart
  // receives a bare pointer to it.
  std::unique_ptr<World> MakeWorld(const Geometry& g) {
    auto world = std::make_unique<World>();
    world->dyeSetKind = g.dyeSetKind;
    world->kXRes = g.kXRes;
    world->kYRes = g.kYRes;
    world->cXRes = g.cXRes;
    world->cYRes = g.cYRes;
    world->kXRatio = g.kXRatio;
    world->cXRatio = g.cXRatio;
    return world;
  }

  // Contone rows of a row with its span: varied bytes inside the buffer,
  // including outside the span (which must not be stored).
  struct Rows {
    // The entries of rows point into these buffers. Moving a Rows keeps the pointers valid, while
    // a copy would still point into the original's buffers.
    std::vector<Bytes> buffers;
    ColorantRow rows[kMaxDyes];
  };
  static Rows MakeRows(uint32_t capacity, uint16_t start, uint16_t count, uint8_t seed) {
    Rows made;
    made.buffers.assign(kMaxDyes, Bytes(capacity));
    for (int d = 0; d < kMaxDyes; ++d) {
      // Row, dye and position all enter the value, so a byte stored in the wrong row or plane is
      // likely to differ from the expected one.
      for (uint32_t i = 0; i < capacity; ++i) made.buffers[d][i] = static_cast<uint8_t>(seed * 31 + d * 57 + i * 3 + 1);
      made.rows[d] = {made.buffers[d].data(), capacity, start, count};
    }
    return made;
  }

  // What a stored plane part holds: zero outside the span.
  static Bytes Expected(const Rows& made, int dye, uint32_t planeBytes) {
    const ColorantRow& row = made.rows[dye];
    Bytes bytes(planeBytes, 0);
    // The span ends at the first limit reached: its own count, the plane part or the buffer. With
    // a capacity of 6, a count of 16 and a part of 12 bytes, bytes 0 to 5 are copied and 6 to 11
    // stay zero.
    for (uint32_t i = row.start; i < uint32_t{row.start} + row.count && i < planeBytes && i < row.capacity; ++i)
      bytes[i] = row.buffer[i];
    return bytes;
  }
};

const Geometry kFourDyes300 = {2, 300, 300, 300, 300, 1, 1};

// A four-dye job of 10 output rows at input width 100 and ratio 1.
TEST_F(ContoneStoreTest, FourDyeJobOfTenRows) {
  auto world = MakeWorld(kFourDyes300);
  auto diag = Init(kDiagContoneStore, Base());
  std::vector<Rows> job;
  for (uint16_t r = 0; r < 10; ++r) {
    // Starts and lengths vary from row to row. Row 8 begins at 16 with 96 bytes and so reaches
    // 112, past both the 104-byte buffer and the 100-byte plane part.
    job.push_back(MakeRows(104, static_cast<uint16_t>(8 * (r % 3)), static_cast<uint16_t>(96 - 16 * (r % 4)),
                           static_cast<uint8_t>(r)));
    StoreStart(diag.get(), world.get(), 100);
    StoreRow(diag.get(), job.back().rows, kMaxDyes);
  }
  EXPECT_EQ(diag->storedRows, 10u);
  ASSERT_NE(diag->store, nullptr);
  EXPECT_EQ(diag->store->height, 14u * 300);  // fourteen inches until trimmed
  DiagnosticsClose(diag.get());
  EXPECT_EQ(diag->store, nullptr);
  EXPECT_EQ(Listing(), std::set<std::string>{"job.ipp"});  // the temporary files are gone

  const Bytes file = ReadFile(dir_ / "job.ipp");
  // 46 bytes of header, four plane records of 20 bytes, then ten rows of four parts with 100 bytes
  // each.
  ASSERT_EQ(file.size(), 46u + 80u + 10u * 400u);
  EXPECT_EQ(U16At(file, 0), 0xABCD);
  // These are the fields after the two-byte mark, beginning with width, height, colour type and
  // plane count. 46 is where the plane records start and 126, or 46 + 4 * 20, is where the pixel
  // rows start.
  const uint32_t header[] = {100, 10, 4, 4, 46, 2, 126, 0, 0, 0, 0};
  for (size_t i = 0; i < std::size(header); ++i) EXPECT_EQ(U32At(file, 2 + 4 * i), header[i]) << "field " << i;
  const int32_t planes[4][5] = {
      {256, 300, 300, 4, 100}, {256, 300, 300, 5, 100}, {256, 300, 300, 6, 100}, {256, 300, 300, 7, 100}};
  for (int p = 0; p < 4; ++p)
    for (int f = 0; f < 5; ++f) EXPECT_EQ(static_cast<int32_t>(U32At(file, 46 + 20 * p + 4 * f)), planes[p][f]);
  for (int r = 0; r < 10; ++r)
    for (int p = 0; p < 4; ++p) {
      // The planes of one row lie side by side before the next row begins. Row 2, plane 1 is at
      // 126 + 800 + 100 = 1026.
      const size_t at = 126 + 400 * r + 100 * p;
      EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 100), Expected(job[r], p, 100)) << r << "/" << p;
    }
}

TEST_F(ContoneStoreTest, TwoJobsAppendToTheSameFile) {
  std::vector<size_t> sizes;
  for (int jobIndex = 0; jobIndex < 2; ++jobIndex) {
    auto world = MakeWorld(kFourDyes300);
    auto diag = Init(kDiagContoneStore, Base());
    const uint16_t width = jobIndex == 0 ? 100 : 40;
    const int rows = jobIndex == 0 ? 3 : 5;
    for (int r = 0; r < rows; ++r) {
      Rows made = MakeRows(width, 0, width, static_cast<uint8_t>(10 * jobIndex + r));
      StoreStart(diag.get(), world.get(), width);
      StoreRow(diag.get(), made.rows, kMaxDyes);
    }
    DiagnosticsClose(diag.get());
    sizes.push_back(fs::file_size(dir_ / "job.ipp"));
  }
  const Bytes file = ReadFile(dir_ / "job.ipp");
  ASSERT_EQ(sizes[0], 126u + 3 * 400);
  // The first image takes 126 + 1200 = 1326 bytes and the second adds 126 + 800, with a header of
  // its own.
  ASSERT_EQ(sizes[1], sizes[0] + 126u + 5 * 160);
  // The second image starts right after the first.
  EXPECT_EQ(U16At(file, sizes[0]), 0xABCD);
  EXPECT_EQ(U32At(file, sizes[0] + 2), 40u);
  EXPECT_EQ(U32At(file, sizes[0] + 6), 5u);
}

// StoreStart never runs: the capture stays on, no store is made, and the
// end of the job writes nothing.
TEST_F(ContoneStoreTest, JobWithoutOutputRowsWritesNoImage) {
  auto diag = Init(kDiagContoneStore, Base());
  Rows made = MakeRows(16, 0, 16, 1);
  StoreRow(diag.get(), made.rows, kMaxDyes);  // before any start: ignored
  EXPECT_EQ(diag->storeOn, 1);
  EXPECT_EQ(diag->store, nullptr);
  EXPECT_EQ(diag->storeStarted, 0);
  DiagnosticsClose(diag.get());
  EXPECT_TRUE(Listing().empty());
}

TEST_F(ContoneStoreTest, PlanesAndSizeFollowTheDyeSet) {
  struct Case {
    const char* what;
    Geometry geometry;
    uint32_t width;  // for input width 50
    uint32_t colourType;
    std::vector<std::array<int32_t, 5>> planes;
  };
  // The ratios scale the input width of 50: a black ratio of 2 gives 100, and with a black ratio
  // of 0 the colour ratio of 3 gives 150. In the four-dye case with finer black, the black plane
  // keeps 600 across but is recorded with the colour planes' 300 down.
  const Case cases[] = {
      {"one dye", {0, 600, 300, 600, 300, 2, 0}, 100, 1, {{256, 600, 300, 4, 100}}},
      {"four dyes, black finer",
       {2, 600, 600, 300, 300, 2, 1},
       100,
       4,
       {{256, 600, 300, 4, 100}, {256, 300, 300, 5, 100}, {256, 300, 300, 6, 100}, {256, 300, 300, 7, 100}}},
      {"four dyes, colour ratio only",
       {2, 300, 300, 300, 300, 0, 3},
       150,
       4,
       {{256, 300, 300, 4, 100}, {256, 300, 300, 5, 100}, {256, 300, 300, 6, 100}, {256, 300, 300, 7, 100}}},
      {"six dyes",
       {3, 600, 600, 300, 300, 1, 1},
       50,
       0,
       {{256, 600, 600, 4, 100},
        {256, 300, 300, 5, 100},
        {256, 300, 300, 5, 50},
        {256, 300, 300, 6, 100},
        {256, 300, 300, 6, 50},
        {256, 300, 300, 7, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto world = MakeWorld(c.geometry);
    auto diag = Init(kDiagContoneStore, Base());
    Rows made = MakeRows(256, 0, 200, 3);
    StoreStart(diag.get(), world.get(), 50);
    ASSERT_NE(diag->store, nullptr);
    StoreRow(diag.get(), made.rows, kMaxDyes);
    StoreRow(diag.get(), made.rows, kMaxDyes);
    // Read before closing, because DiagnosticsClose releases the store and clears the pointer.
    const uint32_t rowSize = diag->store->rowSize;
    DiagnosticsClose(diag.get());
    const Bytes file = ReadFile(dir_ / "job.ipp");
    // Images are appended, so the file has to go before the next case reads its header at offset
    // 0.
    fs::remove(dir_ / "job.ipp");
    const uint32_t planeCount = static_cast<uint32_t>(c.planes.size());
    EXPECT_EQ(U32At(file, 2), c.width);
    EXPECT_EQ(U32At(file, 10), c.colourType);
    EXPECT_EQ(U32At(file, 14), planeCount);
    EXPECT_EQ(U32At(file, 26), 46 + 20 * planeCount);
    for (uint32_t p = 0; p < planeCount; ++p)
      for (int f = 0; f < 5; ++f) EXPECT_EQ(static_cast<int32_t>(U32At(file, 46 + 20 * p + 4 * f)), c.planes[p][f]);
    // Both rows stay; the height counts rows of the finest plane.
    EXPECT_EQ(U32At(file, 6), c.geometry.kYRes > c.geometry.cYRes && c.geometry.dyeSetKind != 2 ? 4u : 2u);
    EXPECT_EQ(file.size(), 46 + 20 * planeCount + 2 * rowSize);
  }
}

// The image holds fourteen inches of colour rows; later rows are dropped.
TEST_F(ContoneStoreTest, RowsBeyondTheImageAreDropped) {
  // At a resolution of 1, fourteen inches are fourteen rows, so 20 rows are enough to overrun the
  // image.
  auto world = MakeWorld({2, 1, 1, 1, 1, 1, 1});  // fourteen rows
  auto diag = Init(kDiagContoneStore, Base());
  std::vector<Rows> job;
  for (int r = 0; r < 20; ++r) {
    job.push_back(MakeRows(8, 0, 8, static_cast<uint8_t>(r)));
    StoreStart(diag.get(), world.get(), 8);
    StoreRow(diag.get(), job.back().rows, kMaxDyes);
  }
  EXPECT_EQ(diag->storedRows, 14u);
  DiagnosticsClose(diag.get());
  const Bytes file = ReadFile(dir_ / "job.ipp");
  ASSERT_EQ(file.size(), 126u + 14 * 32);
  EXPECT_EQ(U32At(file, 6), 14u);
  EXPECT_EQ(Bytes(file.begin() + 126 + 13 * 32, file.begin() + 126 + 13 * 32 + 8), Expected(job[13], 0, 8));
}

// A contone row whose buffer or span reaches past the plane's part of the
// image row fills the part and no more.
TEST_F(ContoneStoreTest, SpansAreBoundedByThePlaneAndTheBuffer) {
  struct Case {
    uint32_t capacity;
    uint16_t start, count;
  };
  // The cases include a span longer than the part, one that starts at 40 and so leaves the part
  // all zero, a buffer of 6 bytes that is shorter than the part, and a count of 1000 in a 12-byte
  // buffer.
  const Case cases[] = {{64, 8, 32}, {64, 0, 64}, {64, 40, 8}, {6, 0, 16}, {12, 8, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity * 10000 + c.start * 100 + c.count);
    auto world = MakeWorld(kFourDyes300);
    auto diag = Init(kDiagContoneStore, Base());
    Rows made = MakeRows(c.capacity, c.start, c.count, 9);
    StoreStart(diag.get(), world.get(), 10);  // plane parts of 12 bytes
    StoreRow(diag.get(), made.rows, kMaxDyes);
    DiagnosticsClose(diag.get());
    const Bytes file = ReadFile(dir_ / "job.ipp");
    fs::remove(dir_ / "job.ipp");
    ASSERT_EQ(file.size(), 126u + 48);
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(Bytes(file.begin() + 126 + 12 * p, file.begin() + 138 + 12 * p), Expected(made, p, 12)) << p;
  }
}

TEST_F(ContoneStoreTest, StoreThatCannotBeMadeSwitchesTheCaptureOff) {
  // The temporary file's directory does not exist.
  auto world = MakeWorld(kFourDyes300);
  // Init still succeeds with this path; the failure comes in StoreStart, when the store is made.
  auto diag = Init(kDiagContoneStore, Base("gone/job"));
  EXPECT_EQ(diag->storeOn, 1);
  Rows made = MakeRows(16, 0, 16, 1);
  StoreStart(diag.get(), world.get(), 16);
  EXPECT_EQ(diag->storeOn, 0);
  EXPECT_EQ(diag->store, nullptr);
  StoreRow(diag.get(), made.rows, kMaxDyes);
  DiagnosticsClose(diag.get());
  EXPECT_TRUE(Listing().empty());
}

TEST_F(ContoneStoreTest, FailedSaveLeavesNoTemporaryFiles) {
  fs::create_symlink("/dev/full", dir_ / "job.ipp");
  auto world = MakeWorld(kFourDyes300);
  auto diag = Init(kDiagContoneStore, Base());
  for (int r = 0; r < 3; ++r) {
    Rows made = MakeRows(16, 0, 16, static_cast<uint8_t>(r));
    StoreStart(diag.get(), world.get(), 16);
    StoreRow(diag.get(), made.rows, kMaxDyes);
  }
  // Saving happens here and fails, because the link leads to /dev/full. The listing must then show
  // the link alone.
  DiagnosticsClose(diag.get());
  EXPECT_EQ(Listing(), std::set<std::string>{"job.ipp"});
}

}  // namespace
