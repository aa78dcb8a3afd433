// The image store: geometry, rows through the cache and the temporary file,
// saving and reading back, the temporary file's creation.
#include "diag/image_store.h"

#include <random>

#include "diag_support.h"

using namespace tarvisk;
using namespace diagtest;

namespace {

// A reader of the file format, independent of the store.
struct ReadImage {
  // Eleven unsigned 32-bit fields, declared in the order Parse reads them. The offsets among them
  // count from the first byte of the image, not of the file.
  uint32_t width, height, colourType, planeCount, headerSize, layout, dataOffset, extraSize, extraOffset, valueCount,
      valueOffset;
  std::vector<PlaneDescriptor> planes;
  Bytes extra;
  std::vector<int32_t> values;
  size_t rowsAt;  // offset of the first row in the file
};

// Reads one image that starts at byte `at` of the file. Every stored offset is added to `at`, so
// an image appended behind other data parses the same way. A file too short for the header gives
// an all-zero result.
ReadImage Parse(const Bytes& file, size_t at) {
  ReadImage image{};
  EXPECT_GE(file.size(), at + kImageHeaderSize);
  // EXPECT_GE records the failure but does not stop, so this return keeps the reads below inside
  // the buffer.
  if (file.size() < at + kImageHeaderSize) return image;
  EXPECT_EQ(U16At(file, at), kImageMagic);
  // The order of these pointers is the file order. The 2-byte magic and eleven 4-byte fields make
  // the 46 header bytes, and field i sits at 2 + 4 * i; dataOffset, i = 6, is at byte 26.
  uint32_t* fields[] = {&image.width,       &image.height,     &image.colourType, &image.planeCount,
                        &image.headerSize,  &image.layout,     &image.dataOffset, &image.extraSize,
                        &image.extraOffset, &image.valueCount, &image.valueOffset};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = U32At(file, at + 2 + 4 * i);
  for (uint32_t p = 0; p < image.planeCount; ++p) {
    // A descriptor is five 32-bit values, 20 bytes, and the first one follows the header directly.
    // With four planes they fill bytes 46 to 125.
    const size_t d = at + image.headerSize + 20 * p;
    image.planes.push_back({static_cast<int32_t>(U32At(file, d)), static_cast<int32_t>(U32At(file, d + 4)),
                            static_cast<int32_t>(U32At(file, d + 8)), static_cast<int32_t>(U32At(file, d + 12)),
                            static_cast<int32_t>(U32At(file, d + 16))});
  }
  // With no extra data both size and offset are 0, which yields an empty range.
  image.extra.assign(file.begin() + at + image.extraOffset, file.begin() + at + image.extraOffset + image.extraSize);
  for (uint32_t v = 0; v < image.valueCount; ++v)
    image.values.push_back(static_cast<int32_t>(U32At(file, at + image.valueOffset + 4 * v)));
  image.rowsAt = at + image.dataOffset;
  return image;
}

class ImageStoreTest : public DiagTest {
 protected:
  // The trailing slash is required: the store puts the temporary file's name straight after this
  // string.
  std::string Scratch() const { return dir_.string() + "/"; }

  // Four planes in the field order levels, xRes, yRes, colorCode, strength. Only the first can
  // differ in horizontal resolution; all four share the vertical one.
  static std::vector<PlaneDescriptor> Kcmy(int32_t levels = 256, int32_t kx = 300, int32_t cx = 300, int32_t y = 300) {
    return {{levels, kx, y, 4, 100}, {levels, cx, y, 5, 100}, {levels, cx, y, 6, 100}, {levels, cx, y, 7, 100}};
  }

  // Makes a planar image without extra data or values. The result is null on refusal, otherwise
  // the caller must pass it to ImageDestroy. A cacheRows below the number of stored rows makes the
  // store open a temporary file in the scratch directory.
  ImageStore* Create(uint32_t width, uint32_t height, const std::vector<PlaneDescriptor>& planes, uint32_t cacheRows,
                     int32_t colourType = kColourTypeKcmy) {
    return ImageCreate(width, height, kLayoutPlanar, colourType, static_cast<uint32_t>(planes.size()), planes.data(), 0,
                       nullptr, cacheRows, 0, nullptr, Scratch().c_str());
  }

  // Keeps the names that begin with "IPP". rfind with position 0 can match only at the start, and
  // the case matters: "image1.ipp" is not counted.
  static std::set<std::string> TempFiles(const std::set<std::string>& names) {
    std::set<std::string> temps;
    for (const auto& name : names)
      if (name.rfind("IPP", 0) == 0) temps.insert(name);
    return temps;
  }
};

TEST_F(ImageStoreTest, RowGeometryOfThePlanarLayout) {
  struct Case {
    const char* what;
    uint32_t width, height;
    std::vector<PlaneDescriptor> planes;
    // One entry per plane; planeBytes is the size of a single sub-row, after rounding up to a
    // multiple of 4.
    std::vector<int32_t> subRows, bits, planeBytes;
    uint32_t rowSize, storedRows;
  };
  // Bits per sample are the fewest that can hold the levels: 3 levels need 2 bits, so 100 samples
  // take 25 bytes, rounded to 28. A plane with twice the vertical resolution gets two sub-rows per
  // stored row, and an odd last row is dropped: 9 rows store 4.
  const Case cases[] = {
      {"four dyes, 8 bits", 100, 10, Kcmy(), {1, 1, 1, 1}, {8, 8, 8, 8}, {100, 100, 100, 100}, 400, 10},
      {"rounded to 4", 101, 3, Kcmy(), {1, 1, 1, 1}, {8, 8, 8, 8}, {104, 104, 104, 104}, 416, 3},
      {"two levels", 100, 5, Kcmy(2), {1, 1, 1, 1}, {1, 1, 1, 1}, {16, 16, 16, 16}, 64, 5},
      {"three levels", 100, 5, Kcmy(3), {1, 1, 1, 1}, {2, 2, 2, 2}, {28, 28, 28, 28}, 112, 5},
      {"five levels", 9, 5, {{5, 300, 300, 4, 100}}, {1}, {3}, {4}, 4, 5},
      {"black wider", 101, 8, Kcmy(256, 600, 300), {1, 1, 1, 1}, {8, 8, 8, 8}, {104, 52, 52, 52}, 260, 8},
      {"black taller",
       40,
       9,
       {{256, 600, 600, 4, 100}, {256, 300, 300, 5, 100}},
       {2, 1},
       {8, 8},
       {40, 20},
       2 * 40 + 20,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A cache of 1000 rows holds each of these images whole, so no temporary file takes part.
    ImageStore* image = Create(c.width, c.height, c.planes, 1000);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<int32_t>(image->subRows.items, image->subRows.items + image->subRows.count), c.subRows);
    EXPECT_EQ(std::vector<int32_t>(image->bitsPerSample.items, image->bitsPerSample.items + image->bitsPerSample.count),
              c.bits);
    EXPECT_EQ(std::vector<int32_t>(image->planeRowBytes.items, image->planeRowBytes.items + image->planeRowBytes.count),
              c.planeBytes);
    EXPECT_EQ(image->rowSize, c.rowSize);
    EXPECT_EQ(image->storedRows, c.storedRows);
    EXPECT_EQ(image->dataOffset, 46u + 20u * c.planes.size());
    // Planes follow each other within a row, each with its sub-rows.
    uint8_t* row = ImageRowAddress(image, 0, 0, 0, 0);
    // Runs through the row as the expected start of the next sub-row. For "black taller" it takes
    // the values 0, 40 and 80 and ends at the row size, 100.
    size_t offset = 0;
    for (size_t p = 0; p < c.planes.size(); ++p)
      for (int32_t s = 0; s < c.subRows[p]; ++s) {
        EXPECT_EQ(ImageRowAddress(image, 0, static_cast<uint32_t>(p), static_cast<uint32_t>(s), 0), row + offset);
        offset += static_cast<size_t>(c.planeBytes[p]);
      }
    ImageDestroy(image);
  }
}

TEST_F(ImageStoreTest, AddressesOutsideTheImageAreRefused) {
  ImageStore* image = Create(40, 9, {{256, 600, 600, 4, 100}, {256, 300, 300, 5, 100}}, 1);
  ASSERT_NE(image, nullptr);
  // Row 3, sub-row 1 of plane 0 is the last valid combination; each call below steps past one
  // limit.
  EXPECT_NE(ImageRowAddress(image, 3, 0, 1, 0), nullptr);
  EXPECT_EQ(ImageRowAddress(image, 4, 0, 0, 0), nullptr);  // 9 rows at 2:1 store 4
  EXPECT_EQ(ImageRowAddress(image, 0, 2, 0, 0), nullptr);
  // Sub-rows are limited per plane: plane 0 has two, plane 1 at half its resolution only one.
  EXPECT_EQ(ImageRowAddress(image, 0, 1, 1, 0), nullptr);
  EXPECT_EQ(ImageRowAddress(image, 0, 0, 0, 1), nullptr);
  EXPECT_EQ(ImageRowAddress(nullptr, 0, 0, 0, 0), nullptr);
  ImageDestroy(image);
}

TEST_F(ImageStoreTest, ImagesThatCannotBeMadeAreRefused) {
  const std::vector<PlaneDescriptor> good = Kcmy();
  // The cache covers all ten rows, so the empty directory name plays no part and the layout value
  // 1 is the reason for the refusal.
  EXPECT_EQ(ImageCreate(10, 10, 1, 4, 4, good.data(), 0, nullptr, 100, 0, nullptr, ""), nullptr);  // layout
  EXPECT_EQ(Create(0, 10, good, 100), nullptr);
  EXPECT_EQ(Create(10, 10, {}, 100), nullptr);
  EXPECT_EQ(Create(10, 10, good, 0), nullptr);
  for (auto broken : {PlaneDescriptor{0, 300, 300, 4, 100}, PlaneDescriptor{256, 0, 300, 4, 100},
                      PlaneDescriptor{256, 300, -300, 4, 100}}) {
    std::vector<PlaneDescriptor> planes = good;
    // The bad descriptor goes into the third plane, so a check of the first plane alone would not
    // pass.
    planes[2] = broken;
    EXPECT_EQ(Create(10, 10, planes, 100), nullptr);
  }
  // Beyond what the file's 32-bit offsets reach.
  EXPECT_EQ(Create(60000, 60000, good, 1), nullptr);
  EXPECT_TRUE(Listing().empty());
}

// The same writes, with the whole image cached and with rows swapped through
// a small cache over the temporary file, give the same file.
TEST_F(ImageStoreTest, RowsRoundTripThroughCacheAndTemporaryFile) {
  // Mixes the geometries: plane 0 has two sub-rows of 52 bytes, plane 1 one of 28, and plane 2
  // packs 25 samples at 2 bits into 8 bytes. A row is 140 bytes and the 24 lines give 12 stored
  // rows.
  const std::vector<PlaneDescriptor> planes = {{256, 600, 600, 4, 100}, {256, 300, 300, 5, 100}, {4, 300, 300, 6, 100}};
  const uint32_t width = 50, height = 24;
  std::vector<Bytes> files;
  // 100 rows hold the whole image; 1 and 5 are fewer than the 12 stored rows and force swapping.
  for (uint32_t cacheRows : {100u, 1u, 5u}) {
    SCOPED_TRACE(cacheRows);
    ImageStore* image = Create(width, height, planes, cacheRows, kColourTypeExplicit);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(TempFiles(Listing()).size(), cacheRows < image->storedRows ? 1u : 0u);
    // Fill every part of every row, visiting rows out of order and more than
    // once; later visits overwrite some bytes.
    std::mt19937 random(7);
    // Each row is visited three times in shuffled order. The generator is seeded anew for each
    // cache size, so the writes are identical and the files can be compared at the end.
    std::vector<uint32_t> order;
    for (uint32_t pass = 0; pass < 3; ++pass)
      for (uint32_t r = 0; r < image->storedRows; ++r) order.push_back(r);
    std::shuffle(order.begin(), order.end(), random);
    // Starts at zero because bytes that are never written must read back as zero.
    std::vector<Bytes> expected(image->storedRows, Bytes(image->rowSize, 0));
    for (uint32_t r : order) {
      uint8_t* row = ImageRowAddress(image, r, 0, 0, 0);
      ASSERT_NE(row, nullptr);
      for (uint32_t p = 0; p < planes.size(); ++p)
        for (int32_t s = 0; s < image->subRows.items[p]; ++s) {
          // Asking for another part of the same row must not move it in the cache, since the
          // offset is taken as the distance from the row's start.
          uint8_t* part = ImageRowAddress(image, r, p, static_cast<uint32_t>(s), 0);
          ASSERT_NE(part, nullptr);
          const uint32_t n = static_cast<uint32_t>(image->planeRowBytes.items[p]);
          const size_t offset = static_cast<size_t>(part - row);
          // Steps of 1 to 3 leave gaps, so bytes from earlier visits must survive the swapping of
          // their row. The range covers the padding bytes too.
          for (uint32_t i = 0; i < n; i += 1 + random() % 3) {
            part[i] = static_cast<uint8_t>(random());
            expected[r][offset + i] = part[i];
          }
        }
    }
    // Read back through the cache before saving.
    for (uint32_t r = image->storedRows; r-- > 0;) {
      const uint8_t* row = ImageRowAddress(image, r, 0, 0, 0);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(Bytes(row, row + image->rowSize), expected[r]) << "row " << r;
    }
    // A name per cache size is needed because ImageSave appends to a file that exists.
    const std::string path = (dir_ / ("image" + std::to_string(cacheRows) + ".ipp")).string();
    ASSERT_EQ(ImageSave(image, path.c_str()), 1);
    const Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), ImageFileSize(image));
    const ReadImage read = Parse(file, 0);
    EXPECT_EQ(read.width, width);
    EXPECT_EQ(read.height, height);
    EXPECT_EQ(read.colourType, 0u);
    EXPECT_EQ(read.planeCount, 3u);
    EXPECT_EQ(read.headerSize, 46u);
    EXPECT_EQ(read.layout, 2u);
    EXPECT_EQ(read.dataOffset, 46u + 60u);
    // The OR is zero only if all four fields are: absent extra data and values store a zero offset
    // as well as a zero size.
    EXPECT_EQ(read.extraSize | read.extraOffset | read.valueCount | read.valueOffset, 0u);
    for (size_t p = 0; p < planes.size(); ++p) {
      EXPECT_EQ(read.planes[p].levels, planes[p].levels);
      EXPECT_EQ(read.planes[p].xRes, planes[p].xRes);
      EXPECT_EQ(read.planes[p].yRes, planes[p].yRes);
      EXPECT_EQ(read.planes[p].colorCode, planes[p].colorCode);
      EXPECT_EQ(read.planes[p].strength, planes[p].strength);
    }
    for (uint32_t r = 0; r < image->storedRows; ++r)
      EXPECT_TRUE(std::equal(expected[r].begin(), expected[r].end(), file.begin() + read.rowsAt + r * image->rowSize))
          << "row " << r;
    files.push_back(file);
    ImageDestroy(image);
    // Destroying the image must also remove its temporary file.
    EXPECT_TRUE(TempFiles(Listing()).empty());
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0], files[2]);
}

TEST_F(ImageStoreTest, ExtraDataAndValuesAreWrittenBeforeTheRows) {
  const std::vector<PlaneDescriptor> planes = {{256, 300, 300, 4, 100}};
  // Five bytes, so that the values after them start at the unaligned offset 71: the parts follow
  // each other without padding.
  const Bytes extra = {9, 8, 7, 6, 5};
  // A negative value and one beyond 16 bits show that the full signed 32 bits are kept.
  const int32_t values[] = {-1, 70000, 3};
  for (uint32_t cacheRows : {1u, 10u}) {
    SCOPED_TRACE(cacheRows);
    ImageStore* image =
        ImageCreate(8, 4, kLayoutPlanar, 1, 1, planes.data(), 5, extra.data(), cacheRows, 3, values, Scratch().c_str());
    ASSERT_NE(image, nullptr);
    // Marks byte r of row r, so a row written at the wrong place or in the wrong order shows up
    // below.
    for (uint32_t r = 0; r < 4; ++r) ImageRowAddress(image, r, 0, 0, 0)[r] = static_cast<uint8_t>(0xA0 + r);
    const std::string path = (dir_ / ("extra" + std::to_string(cacheRows))).string();
    ASSERT_EQ(ImageSave(image, path.c_str()), 1);
    const Bytes file = ReadFile(path);
    const ReadImage read = Parse(file, 0);
    EXPECT_EQ(read.extraOffset, 66u);
    EXPECT_EQ(read.extra, extra);
    EXPECT_EQ(read.valueOffset, 71u);
    EXPECT_EQ(read.values, std::vector<int32_t>(std::begin(values), std::end(values)));
    // 46 header bytes, 20 for the descriptor, 5 extra and three values of 4 bytes make 83.
    EXPECT_EQ(read.dataOffset, 83u);
    ASSERT_EQ(file.size(), 83u + 4 * 8);
    for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(file[83 + 8 * r + r], 0xA0 + r);
    ImageDestroy(image);
  }
}

TEST_F(ImageStoreTest, SavingAppendsToAnExistingFile) {
  WriteFile(dir_ / "out.ipp", "head");
  Bytes expected = {'h', 'e', 'a', 'd'};
  for (uint32_t cacheRows : {1u, 50u}) {
    ImageStore* image = Create(20, 6, Kcmy(), cacheRows);
    ASSERT_NE(image, nullptr);
    for (uint32_t r = 0; r < 6; ++r) ImageRowAddress(image, r, 2, 0, 0)[19 - r] = static_cast<uint8_t>(r + cacheRows);
    // The same store is saved twice, once behind existing bytes and once alone. Both copies must
    // be identical, so saving may not change the image, and the header's offsets may not depend on
    // the position in the file.
    ASSERT_EQ(ImageSave(image, (dir_ / "out.ipp").c_str()), 1);
    ASSERT_EQ(ImageSave(image, (dir_ / "alone.ipp").c_str()), 1);
    const Bytes alone = ReadFile(dir_ / "alone.ipp");
    // Removed so that the next round's copy starts in an empty place instead of being appended.
    fs::remove(dir_ / "alone.ipp");
    expected.insert(expected.end(), alone.begin(), alone.end());
    ImageDestroy(image);
  }
  EXPECT_EQ(ReadFile(dir_ / "out.ipp"), expected);
}

// The temporary file sits in the scratch directory and is created only under
// a name that nothing holds yet: an existing file or link is never opened.
TEST_F(ImageStoreTest, TemporaryFileIsCreatedExclusivelyBesideTheOutput) {
  WriteFile(dir_ / "IPP00000.tmp", "someone else's file");
  WriteFile(dir_ / "victim", "keep me");
  fs::create_symlink(dir_ / "victim", dir_ / "IPP00001.tmp");
  // A check that follows links would take this name for free, and a plain create through it would
  // make "nowhere".
  fs::create_symlink(dir_ / "nowhere", dir_ / "IPP00002.tmp");  // dangling
  ImageStore* image = Create(64, 30, Kcmy(), 1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(image->tempPath), Scratch() + "IPP00003.tmp");
  // The temporary file has the full size of the finished image from the start: 126 + 30 * 256 =
  // 7806 bytes.
  EXPECT_EQ(fs::file_size(dir_ / "IPP00003.tmp"), ImageFileSize(image));
  for (uint32_t r = 0; r < 30; ++r) ImageRowAddress(image, r, 0, 0, 0)[0] = 1;
  // Made while the first image still holds number 3, so the search has to go on to 4.
  ImageStore* second = Create(8, 3, Kcmy(), 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(second->tempPath), Scratch() + "IPP00004.tmp");
  ImageDestroy(second);
  ImageDestroy(image);
  EXPECT_EQ(ReadText(dir_ / "IPP00000.tmp"), "someone else's file");
  EXPECT_EQ(ReadText(dir_ / "victim"), "keep me");
  EXPECT_TRUE(fs::is_symlink(dir_ / "IPP00001.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "IPP00002.tmp"));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  // Only the three names that were there before remain.
  EXPECT_EQ(TempFiles(Listing()), (std::set<std::string>{"IPP00000.tmp", "IPP00001.tmp", "IPP00002.tmp"}));
}

TEST_F(ImageStoreTest, NoTemporaryFileMeansNoImage) {
  const std::vector<PlaneDescriptor> planes = Kcmy();
  auto create = [&](const std::string& directory, uint32_t cacheRows) {
    return ImageCreate(10, 10, kLayoutPlanar, 4, 4, planes.data(), 0, nullptr, cacheRows, 0, nullptr,
                       directory.c_str());
  };
  // A scratch directory that does not exist.
  const std::string missing = Scratch() + "missing/";
  EXPECT_EQ(create(missing, 1), nullptr);
  // Directories whose names leave just enough, and one character too little,
  // room for "IPP00000.tmp" in the path buffer.
  const size_t name = 12;
  // The first length makes a path of exactly kDiagPathMax characters, which must work; the second
  // is one longer and must be refused.
  for (size_t length : {size_t{kDiagPathMax} - name, size_t{kDiagPathMax} - name + 1}) {
    SCOPED_TRACE(length);
    // The fill is the wanted length less the scratch path and the closing slash.
    const std::string directory = Scratch() + std::string(length - 1 - Scratch().size(), 'd') + "/";
    ASSERT_EQ(directory.size(), length);
    fs::create_directory(directory);
    ImageStore* image = create(directory, 1);
    EXPECT_EQ(image != nullptr, directory.size() + name <= size_t{kDiagPathMax});
    if (image) {
      EXPECT_EQ(std::string(image->tempPath), directory + "IPP00000.tmp");
    }
    // Also runs with null in the refused case, which ImageDestroy must accept.
    ImageDestroy(image);
    EXPECT_TRUE(fs::is_empty(directory));
    fs::remove(directory);
  }
  EXPECT_TRUE(Listing().empty());
  // With the whole image cached no temporary file is needed.
  ImageStore* image = create(missing, 10);
  // The same missing directory is harmless here, because ten cache rows cover all ten rows.
  EXPECT_NE(image, nullptr);
  ImageDestroy(image);
}

TEST_F(ImageStoreTest, AllocationFailuresLeaveNothingBehind) {
  const std::vector<PlaneDescriptor> planes = Kcmy();
  bool made = false;
  // Each round lets one more allocation succeed, so every failure point is met in turn until
  // creation works. The limit of 64 only ends the loop if it never does.
  for (int64_t failAfter = 0; !made && failAfter < 64; ++failAfter) {
    testhooks::FailAllocationAfter(failAfter);
    ImageStore* image = Create(30, 12, planes, 2);
    // Switched off before the checks, so that only allocations made during Create can fail.
    testhooks::FailAllocationAfter(-1);
    made = image != nullptr;
    ImageDestroy(image);
    EXPECT_EQ(testhooks::LiveBlocks(), liveBefore_);
    EXPECT_TRUE(TempFiles(Listing()).empty());
  }
  EXPECT_TRUE(made);
}

TEST_F(ImageStoreTest, GrowableArraysKeepTheirContents) {
  Int32Array numbers{};
  for (int32_t i = 0; i < 300; ++i) ASSERT_TRUE(Append(&numbers, i * i - 7));
  ASSERT_EQ(numbers.count, 300u);
  for (int32_t i = 0; i < 300; ++i) EXPECT_EQ(numbers.items[i], i * i - 7);
  // This relies on the append at count 300 having to allocate. A growth rule that leaves spare
  // room at 300 would let it succeed and break the test.
  testhooks::FailAllocationAfter(0);
  EXPECT_FALSE(Append(&numbers, 1));
  testhooks::FailAllocationAfter(-1);
  // A failed append must leave the count and the old items as they were.
  EXPECT_EQ(numbers.count, 300u);
  EXPECT_EQ(numbers.items[299], 299 * 299 - 7);
  Clear(&numbers);
  EXPECT_EQ(numbers.count, 0u);
  EXPECT_EQ(numbers.items, nullptr);

  DescriptorArray planes{};
  for (int32_t i = 0; i < 9; ++i) ASSERT_TRUE(Append(&planes, PlaneDescriptor{i, 2 * i, 3 * i, 4 * i, 5 * i}));
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(planes.items[i].levels, i);
    EXPECT_EQ(planes.items[i].strength, 5 * i);
  }
  Clear(&planes);
}

}  // namespace
