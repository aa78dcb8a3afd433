// The image viewer reads what the contone capture writes.
#include <cstdlib>

#include "core/world.h"
#include "diag/image_store.h"
#include "diag_support.h"

using namespace tarvisk;
using namespace diagtest;

namespace {

#ifdef TARVISK_IPPVIEW

// Runs the viewer program named by TARVISK_IPPVIEW on files that the capture code writes into the
// test directory, and judges it by its text, its status and its pictures.
class IppViewTest : public DiagTest {
 protected:
  // Runs the viewer; its standard output, and its exit status in *status.
  std::string Run(const std::string& arguments, int* status) {
    // Error output is joined to standard output, so the tests can search for refusal messages too.
    const std::string command = std::string(TARVISK_IPPVIEW) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    *status = pipe ? pclose(pipe) : -1;
    // The status comes from pclose in the system's wait format, or is -1 if the pipe could not be
    // opened; the tests only compare it with zero.
    return output;
  }

  // Two jobs of a four-dye capture into job.ipp: cyan rises along the row,
  // magenta down the page, black in a band, yellow nowhere.
  void CaptureTwoJobs() {
    // Both jobs go into the same file, which then holds two images of different size.
    for (int job = 0; job < 2; ++job) {
      auto world = std::make_unique<World>();
      world->dyeSetKind = 2;
      world->kXRes = 600;
      world->kYRes = 600;
      world->cXRes = 300;
      world->cYRes = 300;
      world->kXRatio = 2;
      world->cXRatio = 1;
      auto diag = Init(kDiagContoneStore, Base());
      const uint16_t width = job == 0 ? 64 : 32;
      const int rows = job == 0 ? 48 : 8;
      for (int r = 0; r < rows; ++r) {
        // Each dye gets room for 2 * width samples, but only black uses them all; the others pass
        // width as their length.
        std::vector<Bytes> buffers(4, Bytes(2 * width, 0));
        for (int x = 0; x < 2 * width; ++x) {
          // Black alternates every 8 rows, starting with 0, so the second job, only 8 rows high,
          // has no black at all.
          buffers[0][x] = (r / 8) % 2 ? 255 : 0;
          if (x < width) {
            buffers[1][x] = static_cast<uint8_t>(x * 255 / (width - 1));
            buffers[2][x] = static_cast<uint8_t>(r * 255 / (rows - 1));
          }
        }
        ColorantRow contone[kMaxDyes] = {};
        for (int d = 0; d < 4; ++d)
          contone[d] = {buffers[d].data(), static_cast<uint32_t>(buffers[d].size()), 0,
                        static_cast<uint16_t>(d == 0 ? 2 * width : width)};
        // StoreStart comes before every row, not once per job.
        StoreStart(diag.get(), world.get(), width);
        StoreRow(diag.get(), contone, kMaxDyes);
      }
      DiagnosticsClose(diag.get());
    }
  }
};

TEST_F(IppViewTest, PrintsEveryImageOfTheFile) {
  CaptureTwoJobs();
  int status = 0;
  const std::string output = Run((dir_ / "job.ipp").string(), &status);
  EXPECT_EQ(status, 0) << output;
  // The first image takes 126 bytes of header and descriptors and 48 rows of 128 + 3 * 64 = 320
  // bytes, 15486 in all.
  EXPECT_NE(output.find("image 0 at byte 0 (" + std::to_string(126 + 48 * (128 + 3 * 64)) + " bytes)"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("width 128, height 48, colour type 4, 4 planes, layout 2"), std::string::npos) << output;
  // Black is expected at 300 dpi down the page although the world sets kYRes to 600, and therefore
  // with a single sub-row.
  EXPECT_NE(output.find("plane 0: K strength 100, 256 levels, 600 x 300 dpi; 8 bits, 1 sub-rows of 128 samples"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("plane 3: Y strength 100, 256 levels, 300 x 300 dpi; 8 bits, 1 sub-rows of 64 samples"),
            std::string::npos)
      << output;
  // The second image begins right where the first ends, at byte 15486.
  EXPECT_NE(output.find("image 1 at byte " + std::to_string(126 + 48 * 320)), std::string::npos) << output;
  EXPECT_NE(output.find("width 64, height 8"), std::string::npos) << output;
}

TEST_F(IppViewTest, WritesAPicturePerPlaneAndAComposite) {
#ifndef TARVISK_IPPVIEW_PNG
  GTEST_SKIP() << "the viewer is built without libpng";
#endif
  CaptureTwoJobs();
  int status = 0;
  const std::string prefix = (dir_ / "pic").string();
  const std::string output = Run((dir_ / "job.ipp").string() + " --png " + prefix, &status);
  ASSERT_EQ(status, 0) << output;
  struct Picture {
    std::string name;
    uint32_t width, height;
    uint8_t colourType;  // 0 gray, 2 RGB
  };
  // A selection of the pictures, not the full set. A plane's picture has that plane's own width,
  // while the composite has the width of the widest plane, black.
  const Picture pictures[] = {{"pic-0-plane0.png", 128, 48, 0},
                              {"pic-0-plane1.png", 64, 48, 0},
                              {"pic-0-composite.png", 128, 48, 2},
                              {"pic-1-plane3.png", 32, 8, 0},
                              {"pic-1-composite.png", 64, 8, 2}};
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(picture.name);
    const Bytes png = ReadFile(dir_ / picture.name);
    // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes; the assertion guards the
    // fixed-position reads below.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    auto be32 = [&](size_t at) { return uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
    // PNG stores numbers high byte first. Width is at 16, after the signature and the chunk's
    // length and type; height follows at 20, and the colour type is at 25, behind the bit depth.
    EXPECT_EQ(be32(16), picture.width);
    EXPECT_EQ(be32(20), picture.height);
    EXPECT_EQ(png[25], picture.colourType);
  }
}

TEST_F(IppViewTest, RefusesWhatIsNotAnImage) {
  // 100 bytes are more than a header needs, so the magic is what fails, not the length.
  WriteFile(dir_ / "junk.ipp", std::string(100, 'x'));
  int status = 0;
  const std::string output = Run((dir_ / "junk.ipp").string(), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(output.find("no image magic"), std::string::npos) << output;
  // A header whose rows would run past the end of the file.
  CaptureTwoJobs();
  Bytes file = ReadFile(dir_ / "job.ipp");
  // Keeps the 126 bytes of header and descriptors but only 74 bytes of rows, less than one row of
  // 320.
  file.resize(200);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // viewer opens it.
  std::ofstream(dir_ / "cut.ipp", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 200);
  const std::string cut = Run((dir_ / "cut.ipp").string(), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(cut.find("rows run past the end of the file"), std::string::npos) << cut;
}

#endif

}  // namespace
