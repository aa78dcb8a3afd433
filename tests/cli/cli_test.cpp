// The tarvisk program end to end: real files in, planes, preview and report
// out; the dots equal what the library gives the shared test host; bad input
// is explained with the documented exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// After <cstdio>, which it needs.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <lcms2.h>
#include <nlohmann/json.hpp>

#include "common/test_host.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(TARVISK_BINARY_DIR) + "/cli/tarvisk";

struct Result {
  int code;
  std::string output;  // standard output and standard error
};

// Runs a shell command line; shell words before the program (a `cd`, a
// `ulimit`) go in prefix.
Result Tarvisk(const std::string& args, const std::string& prefix = "") {
  // Standard error joins the pipe first, so that args may send standard
  // output elsewhere.
  const std::string command = prefix + kProgram + " 2>&1 " + args;
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::string Slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A PBM: width, height and the packed rows.
struct Pbm {
  int width = 0, height = 0;
  std::vector<uint8_t> bits;
};
Pbm ReadPbm(const fs::path& path) {
  Pbm pbm;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  f >> magic >> pbm.width >> pbm.height;
  f.get();
  pbm.bits.resize(size_t((pbm.width + 7) / 8) * pbm.height);
  f.read(reinterpret_cast<char*>(pbm.bits.data()), pbm.bits.size());
  return pbm;
}

// A binary PBM or PGM plane: its samples as a viewer reads them, one per
// pixel (PBM: 1 = black; PGM: 0 = black .. maxval = white).
struct PlaneFile {
  std::string magic;
  int width = 0, height = 0, maxval = 1;
  std::vector<int> samples;
};
PlaneFile ReadPlaneFile(const fs::path& path) {
  PlaneFile plane;
  std::ifstream f(path, std::ios::binary);
  f >> plane.magic >> plane.width >> plane.height;
  if (plane.magic == "P5") f >> plane.maxval;
  f.get();
  const std::string body((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t rowBytes = plane.magic == "P4" ? size_t(plane.width + 7) / 8 : size_t(plane.width);
  if (body.size() < rowBytes * plane.height) return plane;
  for (int y = 0; y < plane.height; ++y)
    for (int x = 0; x < plane.width; ++x) {
      const uint8_t byte = uint8_t(body[y * rowBytes + (plane.magic == "P4" ? x / 8 : x)]);
      plane.samples.push_back(plane.magic == "P4" ? (byte >> (7 - x % 8)) & 1 : byte);
    }
  return plane;
}

// What a JPEG carries beside its pixels: an APP1 block (an EXIF one) and the
// JFIF density (unit 0 aspect only, 1 dots per inch, 2 dots per centimetre).
struct JpegExtras {
  std::string app1;
  int densityUnit = 0, density = 1;
  std::string profile = "";  // an ICC profile, in APP2 markers
};

// A baseline JPEG of the RGB pixels, as libjpeg writes it.
std::string EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, const JpegExtras& extras = {}) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  info.density_unit = UINT8(extras.densityUnit);
  info.X_density = info.Y_density = UINT16(extras.density);
  jpeg_start_compress(&info, TRUE);
  if (!extras.app1.empty())
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(extras.app1.data()),
                      unsigned(extras.app1.size()));
  if (!extras.profile.empty())
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(extras.profile.data()), unsigned(extras.profile.size()));
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(info.next_scanline) * width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return bytes;
}

// An RGB PNG, as libpng writes it: interlaced (Adam7) or not, with a pHYs
// chunk when pixelsPerMetre is given.
void WriteRgbPng(const fs::path& path, int width, int height, const std::vector<uint8_t>& rgb, bool interlaced,
                 uint32_t pixelsPerMetre = 0) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (pixelsPerMetre) png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  if (interlaced) png_set_interlace_handling(png);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(&rgb[size_t(y) * width * 3]);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// An EXIF block whose first image directory holds count entries, the
// Orientation tag first; directory is its offset in the TIFF data.
std::string ExifBlock(int orientation, bool bigEndian, uint32_t directory = 8, uint16_t count = 1) {
  auto put = [&](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char(v >> (8 * (bigEndian ? bytes - 1 - i : i))));
  };
  std::string tiff = bigEndian ? "MM" : "II";
  put(tiff, 42, 2);
  put(tiff, directory, 4);
  put(tiff, count, 2);
  put(tiff, 0x0112, 2);  // Orientation, one SHORT
  put(tiff, 3, 2);
  put(tiff, 1, 4);
  put(tiff, uint32_t(orientation), 2);
  put(tiff, 0, 2);
  put(tiff, 0, 4);  // no next directory
  return std::string("Exif\0\0", 6) + tiff;
}

// A PNG chunk: length, type, body and checksum (the right one unless given).
std::string PngChunk(const std::string& type, const std::string& body, std::optional<uint32_t> crc = std::nullopt) {
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const std::string typed = type + body;
  return be32(uint32_t(body.size())) + typed +
         be32(crc ? *crc : uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvisk-cli-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A colourful gradient, width x height RGB pixels.
  std::vector<uint8_t> Gradient(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        p[0] = uint8_t(255 * x / (width - 1));
        p[1] = uint8_t(255 * y / (height - 1));
        p[2] = uint8_t((x * 7 + y * 13) & 255);
      }
    return rgb;
  }
  fs::path WritePpm(const std::string& name, int width, int height, const std::vector<uint8_t>& rgb) {
    const fs::path path = dir_ / name;
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << width << " " << height << "\n255\n";
    f.write(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    return path;
  }
  fs::path WriteText(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // One command line: its exit code, what its output says and never says.
  // A failed run leaves the output directory out empty or absent.
  struct CommandCase {
    std::string prefix, args;
    int code;
    std::vector<std::string> says, never;
  };
  void RunCase(const CommandCase& c, const fs::path& out) {
    SCOPED_TRACE(c.prefix + c.args);
    fs::remove_all(out);
    const Result run = Tarvisk(c.args, c.prefix);
    EXPECT_EQ(run.code, c.code) << run.output;
    for (const std::string& text : c.says)
      EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    for (const std::string& text : c.never)
      EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    if (c.code != 0) {
      EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << "a failed run leaves nothing behind";
    }
  }

  fs::path dir_;
};

TEST_F(CliTest, PrintWritesPlanesPreviewAndReport) {
  const fs::path input = WritePpm("g.ppm", 40, 24, Gradient(40, 24));
  const fs::path out = dir_ / "out";
  const Result run = Tarvisk("print " + input.string() + " -o " + out.string() +
                          " --product 7 --quality normal --resolution 600x600 -q");
  ASSERT_EQ(run.code, 0) << run.output;
  for (const char* name : {"dye0-K.pbm", "dye1-C.pbm", "dye2-M.pbm", "dye3-Y.pbm"}) {
    const Pbm pbm = ReadPbm(out / name);
    EXPECT_EQ(pbm.width, 80) << name << ": 40 pixels at 300 dpi printed at 600 dpi";
    EXPECT_EQ(pbm.height, 48) << name;
  }
  EXPECT_TRUE(fs::file_size(out / "preview.png") > 100);
  const std::string report = Slurp(out / "report.json");
  EXPECT_NE(report.find("\"halftoneMethod\": 1"), std::string::npos) << report;
  EXPECT_NE(report.find("\"kernel\": \"ScatterBinaryKernel\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"name\": \"Two PC Jostrel\""), std::string::npos);
  EXPECT_NE(report.find("\"memoryBytes\": "), std::string::npos);
}

TEST_F(CliTest, DotsEqualTheLibraryOutputThroughTheTestHost) {
  const int width = 48, height = 20;
  const std::vector<uint8_t> rgb = Gradient(width, height);
  const fs::path input = WritePpm("g.ppm", width, height, rgb);
  const fs::path out = dir_ / "out";
  const Result run = Tarvisk("print " + input.string() + " -o " + out.string() +
                          " --product 7 --quality normal --resolution 300x300 --band-height 7 --release -q");
  ASSERT_EQ(run.code, 0) << run.output;

  testhost::Host host;
  std::vector<DyeDescriptor> dyes;
  for (int32_t kind : {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH, NX_DYE_Y_HIGH}) dyes.push_back(testhost::Dye(kind, 2, 300, 300));
  testhost::Setup setup = testhost::MakeSetup(7, 0, 1, NX_INPUT_RGB24, 300, width, dyes);
  for (int y = 0; y < height; ++y)
    host.rows.push_back(testhost::Rgb24Row(std::vector<uint8_t>(rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3), 0, width));
  ASSERT_EQ(testhost::RunJob(host, setup, {{{testhost::Step::Band, uint32_t(height)}}}), 0);
  ASSERT_EQ(host.output.size(), size_t(height));

  const char* names[] = {"dye0-K.pbm", "dye1-C.pbm", "dye2-M.pbm", "dye3-Y.pbm"};
  size_t dots = 0;
  for (int d = 0; d < 4; ++d) {
    const Pbm pbm = ReadPbm(out / names[d]);
    for (int y = 0; y < height; ++y)
      for (int b = 0; b < width / 8; ++b) {
        const uint8_t expected = host.output[y].buffers[d].bytes[b];
        ASSERT_EQ(pbm.bits[size_t(y) * (width / 8) + b], expected) << names[d] << " row " << y << " byte " << b;
        dots += __builtin_popcount(expected);
      }
  }
  EXPECT_GT(dots, 100u) << "the gradient prints";
}

TEST_F(CliTest, BadInputIsExplainedWithItsExitCode) {
  const fs::path good = WritePpm("g.ppm", 16, 8, Gradient(16, 8));
  const fs::path truncated = WriteText("t.ppm", "P6\n16 8\n255\nabc");
  const fs::path garbage = WriteText("x.bin", "this is not an image");
  const fs::path huge = WriteText("h.ppm", "P6\n70000 1\n255\n");
  const fs::path badPng = WriteText("b.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const std::string o = " -o " + (dir_ / "o").string() + " -q";
  struct Case {
    std::string args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {"print " + (dir_ / "missing.png").string() + o, 2, "cannot open"},
      {"print " + truncated.string() + o, 2, "truncated"},
      {"print " + garbage.string() + o, 2, "unknown image format"},
      {"print " + huge.string() + o, 2, "larger than 65535"},
      {"print " + badPng.string() + o, 2, "not a readable PNG"},
      // A 200-byte JPEG whose header declares 65292 x 63231 pixels (found by
      // fuzzing); stray bytes before its tables are caught first.
      {"print " + std::string(TARVISK_SOURCE_DIR) + "/tests/cli/data/huge-header.jpg" + o, 2,
       "extraneous bytes before marker"},
      {"print " + WriteText("big.pam", "P7\nWIDTH 60000\nHEIGHT 60000\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n").string() + o,
       2, "larger than 268 million pixels"},
      {"print " + WriteText("short.pam", "P7\nWIDTH 9000\nHEIGHT 9000\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nxyz").string() + o,
       2, "truncated"},
      {"print " + good.string() + o + " --media 1", 3, "Old Special (media 1) is not supported (mediaType = 1)"},
      {"print " + good.string() + o + " --product 5", 3, "Kelm (product 5) is not supported"},
      {"print " + good.string() + o + " --k-resolution 300x300 --c-resolution 600x600", 3, "must not be coarser"},
      {"print " + good.string() + o + " --resolution 400x400", 3, "black resolution 400 x 400 is not one of 300 x 300"},
      {"print " + good.string() + o + " --product 7 --levels 4", 3, "prints 2 levels per dye only, not 4 (dyes[0].levels = 4)"},
      {"print " + good.string() + o + " --quality superb", 1, "--quality: unknown value 'superb'"},
      {"print " + good.string() + o + " --tone 3", 1, "--tone: 3 is outside -2..2"},
      {"print " + good.string() + o + " --bogus", 1, "unknown option --bogus"},
      {"print " + good.string() + o + " --fit letter --input-resolution 9000x9000", 1, "more than 65535"},
      {"print " + good.string(), 1, "needs an output directory"},
      {"frobnicate", 1, "unknown command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result run = Tarvisk(c.args);
    EXPECT_EQ(run.code, c.code) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(dir_ / "o" / "report.json")) << "no partial output presented as complete";
}

TEST_F(CliTest, InfoMemoryAndTableCommands) {
  const Result memory = Tarvisk("memory 100 --product 7 --quality draft --dyes k --resolution 600x600");
  EXPECT_EQ(memory.code, 0) << memory.output;
  EXPECT_NE(memory.output.find("717 bytes"), std::string::npos) << memory.output;
  const Result info = Tarvisk("info");
  EXPECT_EQ(info.code, 0);
  EXPECT_NE(info.output.find("Two PC Jostrel"), std::string::npos);
  EXPECT_NE(info.output.find("Old Special"), std::string::npos);
  const Result table = Tarvisk("table 100");
  EXPECT_EQ(table.code, 0);
  EXPECT_NE(table.output.find("period 8, stride 64"), std::string::npos) << table.output;
  EXPECT_NE(table.output.find("   2 130  34 162  10 138  42 170"), std::string::npos) << table.output;
  EXPECT_EQ(Tarvisk("table 101").code, 1);
  for (const char* command : {"print", "info", "memory", "table", "chart", "demo"}) {
    const Result help = Tarvisk(std::string(command) + " --help");
    EXPECT_EQ(help.code, 0) << command;
    EXPECT_NE(help.output.find("SYNOPSIS"), std::string::npos) << command;
  }
}

// Every plane file shows ink dark in an ordinary viewer: a PBM sets a bit per
// dot, a PGM of levels 0 .. L-1 holds maxval - level with maxval = L - 1, so
// paper is white and the fullest drop black.
TEST_F(CliTest, PlaneFilesShowInkDark) {
  constexpr int kWidth = 32, kHeight = 24;
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3, 255);  // left half paper, right half black
  for (int y = 0; y < kHeight; ++y)
    for (int x = kWidth / 2; x < kWidth; ++x) std::fill_n(&rgb[(size_t(y) * kWidth + x) * 3], 3, 0);
  const fs::path input = WritePpm("half.ppm", kWidth, kHeight, rgb);
  struct Case {
    const char* options;
    const char* file;
    const char* magic;
    int maxval, paper, ink;  // the file's maxval, the value of no dot and of the fullest dot
  } cases[] = {
      {"--product 7 --dyes k", "dye0-K.pbm", "P4", 1, 0, 1},
      {"--product 8 --dyes k --levels 3", "dye0-K.pgm", "P5", 2, 2, 0},
      {"--product 8 --dyes k --levels 4", "dye0-K.pgm", "P5", 3, 3, 0},
      {"--product 8 --dyes k --levels 8", "dye0-K.pgm", "P5", 7, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    const Result run =
        Tarvisk("print " + input.string() + " -o " + out.string() + " --resolution 300x300 -q " + c.options);
    ASSERT_EQ(run.code, 0) << run.output;
    const PlaneFile plane = ReadPlaneFile(out / c.file);
    EXPECT_EQ(plane.magic, c.magic);
    EXPECT_EQ(plane.maxval, c.maxval);
    ASSERT_EQ(plane.samples.size(), size_t(kWidth) * kHeight);
    int paper = 0, fullest = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int v = plane.samples[size_t(y) * kWidth + x];
        EXPECT_LE(v, c.maxval);
        (x < kWidth / 2 ? paper : fullest) += (x < kWidth / 2 ? v == c.paper : v == c.ink);
      }
    EXPECT_EQ(paper, kWidth / 2 * kHeight) << "white paper stays white";
    EXPECT_GE(fullest, kWidth / 2 * kHeight * 9 / 10) << "full black prints the fullest drop, shown black";
  }
  const Result help = Tarvisk("print --help");
  EXPECT_NE(help.output.find("value = maxval - level"), std::string::npos) << help.output;
}

// Damaged files, failed writes and slips on the command line: each refused
// with a message that names the file or argument and the reason, the
// documented exit code, and nothing left in the output directory.
TEST_F(CliTest, DamagedFilesFailedWritesAndCommandLineSlipsAreRefused) {
  const std::vector<uint8_t> rgb = Gradient(64, 48);
  const std::string jpeg = EncodeJpeg(64, 48, rgb);
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  const fs::path goodJpeg = WriteText("good.jpg", jpeg);
  const fs::path cutJpeg = WriteText("cut.jpg", jpeg.substr(0, jpeg.size() * 6 / 10));
  const fs::path strayJpeg = WriteText("stray.jpg", jpeg.substr(0, sof) + "abc" + jpeg.substr(sof));
  std::string huge = jpeg;
  huge.replace(sof + 5, 4, "\xFD\xE8\xFD\xE8");  // 65000 x 65000 pixels
  const fs::path hugeJpeg = WriteText("huge.jpg", huge);

  const fs::path chart = dir_ / "chart.png";
  ASSERT_EQ(Tarvisk("chart " + chart.string() + " 64 64").code, 0);
  const std::string png = Slurp(chart);
  const size_t ihdrEnd = 8 + 25, idat = png.find("IDAT") - 4;
  const uint32_t idatLength = uint32_t(uint8_t(png[idat])) << 24 | uint32_t(uint8_t(png[idat + 1])) << 16 |
                              uint32_t(uint8_t(png[idat + 2])) << 8 | uint8_t(png[idat + 3]);
  const fs::path interlacedPng = dir_ / "interlaced.png";
  WriteRgbPng(interlacedPng, 64, 48, rgb, true);
  const fs::path cutPng = WriteText("cut.png", png.substr(0, png.size() * 2 / 3));
  const fs::path badCrcPng = WriteText("crc.png", png.substr(0, ihdrEnd) + PngChunk("tEXt", std::string("a\0b", 3), 1234) +
                                                      png.substr(ihdrEnd));
  const fs::path extraPng =
      WriteText("extra.png", png.substr(0, idat) + PngChunk("IDAT", png.substr(idat + 8, idatLength) + "left over") +
                                 png.substr(idat + 12 + idatLength));
  const fs::path plain = WriteText("plain-file", "x");

  const fs::path out = dir_ / "o";
  const std::string o = " -o " + out.string() + " -q";
  // Writes beyond two blocks of 512 bytes fail with EFBIG instead of killing the program.
  const std::string fileSizeLimit = "trap '' XFSZ; ulimit -f 2; ";
  const std::string inTempDir = "cd " + dir_.string() + " && ";
  const CommandCase cases[] = {
      // Damaged input images: libjpeg and libpng warnings count as errors.
      {"", "print " + goodJpeg.string() + o, 0, {}, {}},
      {"", "print " + cutJpeg.string() + o, 2, {cutJpeg.string(), "Premature end of JPEG file"}, {}},
      {"", "print " + strayJpeg.string() + o, 2, {strayJpeg.string(), "extraneous bytes before marker"}, {}},
      {"", "print " + hugeJpeg.string() + o, 2, {hugeJpeg.string(), "larger than 268 million pixels"}, {}},
      {"", "print " + interlacedPng.string() + " -o " + out.string(), 0, {"printed " + interlacedPng.string()}, {}},
      {"", "print " + cutPng.string() + o, 2, {cutPng.string(), "not a readable PNG"}, {}},
      {"", "print " + badCrcPng.string() + o, 2, {badCrcPng.string(), "tEXt: CRC error"}, {}},
      {"", "print " + extraPng.string() + o, 2, {extraPng.string(), "xtra compressed data"}, {}},
      // Write errors carry errno's text.
      {"", "chart /dev/full 64 64", 5, {"/dev/full", "No space left on device"}, {}},
      {fileSizeLimit, "print " + goodJpeg.string() + o, 5, {"/dye0-K.p", "File too large"}, {}},
      {"", "demo --out " + (plain / "demo").string(), 5, {(plain / "demo").string(), "Not a directory"}, {}},
      {"", "info >/dev/full", 5, {"standard output", "No space left on device"}, {}},
      {"", "table 100 >/dev/full", 5, {"standard output", "No space left on device"}, {}},
      // Command-line slips.
      {"", "memory 100 --product 7 --quality draft --dyes k --resolution 600x600", 0, {"Draft, 1 dye)"}, {"1 dyes"}},
      {"", "print " + goodJpeg.string() + " -o " + out.string() + " --dyes k", 0, {"method 1, 1 dye,"}, {"1 dyes"}},
      {"", "table 300 300 0 0", 1, {"R: 300 is outside 0..255"}, {"44"}},
      {"", "table 300 0 0 red", 1, {"B: 'red' is not a number"}, {}},
      {"", "table 300 0 0", 1, {"three values R G B, not 2"}, {}},
      {"", "table abc", 1, {"NNN: 'abc' is not a number"}, {"--table"}},
      {"", "memory abc", 1, {"WIDTH: 'abc' is not a number"}, {"--width"}},
      {"", "chart x.png 10 100", 1, {"WIDTH: 10 is outside 64..16000"}, {"--width"}},
      {"", "chart x.png 100 10", 1, {"HEIGHT: 10 is outside 64..16000"}, {"--height"}},
      {inTempDir, "demo --out", 1, {"--out needs a value"}, {}},
      {inTempDir, "demo --output d", 1, {"unknown option --output"}, {}},
  };
  for (const CommandCase& c : cases) RunCase(c, out);
  EXPECT_FALSE(fs::exists(dir_ / "out")) << "a refused demo prints nothing into the default directory";
}

// "-" as the input reads the image from standard input, its format known by
// its content, from a file or a pipe; "-o -" streams the planes on standard
// output (never a directory named "-"), the demo's results stay files.
TEST_F(CliTest, StandardInputIsReadAndOutputStreamed) {
  const std::vector<uint8_t> rgb = Gradient(40, 24);
  const fs::path ppm = WritePpm("g.ppm", 40, 24, rgb);
  const fs::path jpeg = WriteText("photo.txt", EncodeJpeg(40, 24, rgb));  // the name says nothing
  const fs::path chart = dir_ / "chart.png";
  ASSERT_EQ(Tarvisk("chart " + chart.string() + " 64 64").code, 0);
  const fs::path garbage = WriteText("x.png", "this is not an image");
  const fs::path cutJpeg = WriteText("cut.jpg", Slurp(jpeg).substr(0, Slurp(jpeg).size() / 2));
  const fs::path out = dir_ / "o";
  const std::string o = " -o " + out.string();
  const std::string inTempDir = "cd " + dir_.string() + " && ";
  const CommandCase cases[] = {
      {"", "print - " + o + " < " + ppm.string(), 0, {"printed standard input (40 x 24 pixels"}, {}},
      {"", "print - " + o + " < " + jpeg.string(), 0, {"printed standard input (40 x 24 pixels"}, {}},
      {"cat " + chart.string() + " | ", "print - " + o, 0, {"printed standard input (64 x 64 pixels"}, {}},
      {"cat " + ppm.string() + " | ", "print - " + o + " --dyes k", 0, {"printed standard input", "1 dye,"}, {}},
      {"", "print - " + o + " < " + garbage.string(), 2, {"standard input: unknown image format"}, {}},
      {"cat " + cutJpeg.string() + " | ", "print - " + o, 2, {"standard input: ", "Premature end of JPEG file"}, {}},
      {"", "print - " + o + " < /dev/null", 2, {"standard input: file is empty"}, {}},
      {"", "print - " + o + " < " + dir_.string(), 2, {"standard input: cannot read (Is a directory)"}, {}},
      {inTempDir, "print " + ppm.string() + " -o - > stream1", 0, {"printed ", "4 dyes"}, {}},
      {inTempDir, "print - -o - < " + ppm.string() + " > stream2", 0, {"printed standard input"}, {}},
      {inTempDir, "print " + ppm.string() + " -o - --report json", 1, {"--report json has no room"}, {}},
      {inTempDir, "print " + ppm.string() + " -o - > /dev/full", 5, {"standard output: cannot write (No space left"}, {}},
      {inTempDir, "demo --out -", 1, {"--out -: ", "give a directory"}, {}},
  };
  for (const CommandCase& c : cases) RunCase(c, out);
  EXPECT_FALSE(fs::exists(dir_ / "-")) << "no directory named -";

  // The same dots from standard input as from the file.
  ASSERT_EQ(Tarvisk("print " + ppm.string() + " -o " + (dir_ / "file").string() + " -q").code, 0);
  ASSERT_EQ(Tarvisk("print - -o " + (dir_ / "pipe").string() + " -q", "cat " + ppm.string() + " | ").code, 0);
  for (const char* name : {"dye0-K.pbm", "dye1-C.pbm", "dye2-M.pbm", "dye3-Y.pbm"})
    EXPECT_EQ(Slurp(dir_ / "file" / name), Slurp(dir_ / "pipe" / name)) << name;
  EXPECT_NE(Slurp(dir_ / "pipe" / "report.json").find("\"file\": \"-\""), std::string::npos);

  // The stream holds exactly the plane files one after another, page by
  // page, two-level and multi-level planes alike; nothing else is on it.
  const auto filesOf = [&](const fs::path& dir, const std::string& page) {
    std::string all;
    for (const char* name : {"dye0-K", "dye1-C", "dye2-M", "dye3-Y"})
      for (const char* ext : {".pbm", ".pgm"})
        if (fs::exists(dir / (page + name + ext))) all += Slurp(dir / (page + name + ext));
    return all;
  };
  const std::string planes = filesOf(dir_ / "file", "");
  EXPECT_EQ(Slurp(dir_ / "stream1"), planes);
  EXPECT_EQ(Slurp(dir_ / "stream2"), planes);
  const fs::path twoImages = WriteText("two.ppm", Slurp(ppm) + Slurp(WritePpm("h.ppm", 24, 16, Gradient(24, 16))));
  for (const std::string levels : {" --levels 2", " --levels 4"}) {
    ASSERT_EQ(Tarvisk("print " + twoImages.string() + levels + " -q --force -o " + (dir_ / "pages").string()).code, 0);
    ASSERT_EQ(Tarvisk("print " + twoImages.string() + levels + " -q -o - > " + (dir_ / "pages.pnm").string()).code, 0);
    const std::string expected = filesOf(dir_ / "pages", "page1-") + filesOf(dir_ / "pages", "page2-");
    EXPECT_EQ(Slurp(dir_ / "pages.pnm"), expected) << levels;
    EXPECT_EQ(levels == " --levels 2", expected.find("P5\n") == std::string::npos) << "multi-level planes are PGM";
  }
}

// --fit scales the image, keeping its aspect ratio, to the largest size that
// fits both ways inside the page less 0.25 in margins (letter 8 x 10.5 in,
// A4 7.77 x 11.19 in), turned a quarter when it prints larger so, centred
// on the whole page; the summary and report.json give the file's size and
// the printed one.
TEST_F(CliTest, FitLaysThePictureOutOnThePage) {
  struct Case {
    int width, height;  // the file's pixels
    std::string options;
    double pageWidth, pageHeight;  // inches, 0 when not fitted
    int res;                       // input resolution
    bool landscape;                // turned to fit larger
    std::string summary;           // what the summary line says
  } cases[] = {
      // A4-shaped on letter: the height bounds it (the width alone would make it 11.3 in tall).
      {210, 297, "--fit letter", 8.5, 11, 150, false,
       "210 x 297 pixels, fitted to letter as 1114 x 1575 pixels centred on a page of 1275 x 1650 at 150 x 150 dpi, "
       "7.43 x 10.50 in"},
      {210, 297, "--fit a4", 210 / 25.4, 297 / 25.4, 150, false, "210 x 297 pixels, fitted to a4 as 1165 x 1648 pixels"},
      // Wide pictures print larger turned: 10.5 x 3.5 in rather than 8 x 2.67 in.
      {300, 100, "--fit letter", 8.5, 11, 150, true,
       "300 x 100 pixels, fitted to letter as 525 x 1575 pixels turned to landscape centred on a page of 1275 x 1650"},
      {4, 3, "--fit a4", 210 / 25.4, 297 / 25.4, 150, true, "4 x 3 pixels, fitted to a4 as 1165 x 1554 pixels turned"},
      // Far narrower than a page: fitted to the height.
      {1, 40, "--fit letter", 8.5, 11, 300, false,
       "1 x 40 pixels, fitted to letter as 79 x 3150 pixels centred on a page of 2550 x 3300 at 300 x 300 dpi, 0.26 x "
       "10.50 in"},
      {64, 48, "--fit=none", 0, 0, 150, false, "64 x 48 pixels at 150 x 150 dpi, 0.43 x 0.32 in"},
      {64, 48, "", 0, 0, 150, false, "64 x 48 pixels at 150 x 150 dpi, 0.43 x 0.32 in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " + c.options);
    const fs::path input =
        WritePpm("in.ppm", c.width, c.height, std::vector<uint8_t>(size_t(c.width) * c.height * 3, 0));
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    const Result run =
        Tarvisk("print " + input.string() + " -o " + out.string() + " " + c.options + " --input-resolution " +
                std::to_string(c.res) + "x" + std::to_string(c.res) + " --dyes k --levels 2 --resolution 300x300");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("printed " + input.string() + " (" + c.summary), std::string::npos) << run.output;

    const nlohmann::json report = nlohmann::json::parse(Slurp(out / "report.json"));
    const nlohmann::json& page = report["pages"][0];
    EXPECT_EQ(page["input"]["file"], input.string());
    EXPECT_EQ(page["input"]["width"], c.width) << "the file's size";
    EXPECT_EQ(page["input"]["height"], c.height);
    const int width = page["printed"]["width"], height = page["printed"]["height"];
    const Pbm plane = ReadPbm(out / "dye0-K.pbm");
    const int scale = 300 / c.res;
    EXPECT_EQ(plane.width, width * scale) << "the planes print the printed size";
    EXPECT_EQ(plane.height, height * scale);
    if (c.pageWidth == 0) {
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
      EXPECT_FALSE(page["printed"].contains("picture"));
      continue;
    }
    EXPECT_EQ(width, std::lround(c.pageWidth * c.res)) << "the whole page";
    EXPECT_EQ(height, std::lround(c.pageHeight * c.res));
    const nlohmann::json& picture = page["printed"]["picture"];
    const int pw = picture["width"], ph = picture["height"], left = picture["left"], top = picture["top"];
    EXPECT_EQ(picture["orientation"], c.landscape ? "landscape" : "portrait");
    const double areaWidth = c.pageWidth - 0.5, areaHeight = c.pageHeight - 0.5;
    EXPECT_LE(pw, areaWidth * c.res) << "inside the printable width";
    EXPECT_LE(ph, areaHeight * c.res) << "inside the printable height";
    EXPECT_TRUE(pw == int(areaWidth * c.res) || ph == int(areaHeight * c.res)) << "as large as fits";
    const double aspect = c.landscape ? double(c.height) / c.width : double(c.width) / c.height;
    EXPECT_NEAR(double(pw) / ph, aspect, 1.0 / std::min(pw, ph)) << "aspect ratio kept";
    EXPECT_LE(std::abs(left - (width - pw - left)), 1) << "centred across";
    EXPECT_LE(std::abs(top - (height - ph - top)), 1) << "centred down";
    // The black picture prints inside its box, and nothing outside it.
    size_t inside = 0, outside = 0;
    const int rowBytes = (plane.width + 7) / 8;
    for (int y = 0; y < plane.height; ++y)
      for (int x = 0; x < plane.width; ++x) {
        const bool dot = (plane.bits[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        const bool in = x >= left * scale && x < (left + pw) * scale && y >= top * scale && y < (top + ph) * scale;
        (in ? inside : outside) += dot;
      }
    EXPECT_EQ(outside, 0u) << "the margins stay white";
    EXPECT_GE(inside, size_t(pw) * ph * scale * scale * 9 / 10) << "the picture prints black";
  }
  const Result page = Tarvisk("print x.png -o " + (dir_ / "out").string() + " --fit legal");
  EXPECT_EQ(page.code, 1);
  EXPECT_NE(page.output.find("--fit: unknown page 'legal' (choose letter, a4 or none)"), std::string::npos)
      << page.output;
}

}  // namespace

// The program's default dyes on set-ups whose tone tables were made for
// another level count print ramps that rise: a cyan ramp (red falling to 0,
// green and blue white) in 16 steps, its cyan coverage rising step by step to
// the full cyan of the colour table.
TEST_F(CliTest, DefaultDyesPrintRisingRamps) {
  constexpr int kSteps = 16, kStepWidth = 24, kHeight = 64, kWidth = kSteps * kStepWidth;
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3, 255);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) rgb[(size_t(y) * kWidth + x) * 3] = uint8_t(255 - 255 * (x / kStepWidth) / (kSteps - 1));
  const fs::path input = WritePpm("ramp.ppm", kWidth, kHeight, rgb);
  struct Case {
    const char* options;
  } cases[] = {
      {"--product 22 --media 3 --quality best"},  // colour tone table of six bands
      {"--product 8 --quality normal --levels 2"},
      {"--product 17 --quality normal --levels 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    const Result run = Tarvisk("print " + input.string() + " -o " + out.string() + " " + c.options + " -q");
    ASSERT_EQ(run.code, 0) << run.output;
    const Pbm cyan = ReadPbm(out / "dye1-C.pbm");
    ASSERT_EQ(cyan.width, 2 * kWidth);
    const int rowBytes = (cyan.width + 7) / 8, settled = cyan.height / 4;
    std::vector<double> coverage(kSteps, 0);
    for (int y = settled; y < cyan.height; ++y)
      for (int x = 0; x < cyan.width; ++x)
        coverage[x / (2 * kStepWidth)] += (cyan.bits[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    for (double& v : coverage) v /= double(cyan.height - settled) * 2 * kStepWidth;
    for (int s = 1; s < kSteps; ++s) EXPECT_GE(coverage[s], coverage[s - 1] - 0.01) << "step " << s;
    EXPECT_GE(coverage[kSteps - 1], 0.8);
  }
}

// Results never mix with what was there before: a directory that holds
// anything is refused unless --force, which removes only the files tarvisk
// writes; a symbolic link where a result goes is refused, never followed;
// every file appears under its name only once complete.
TEST_F(CliTest, OutputDirectoryIsEmptyOrForcedAndLinksAreNotFollowed) {
  const fs::path input = WritePpm("g.ppm", 40, 24, Gradient(40, 24));
  const fs::path elsewhere = WriteText("elsewhere.png", "not to be touched");
  const fs::path out = dir_ / "out";
  const std::vector<std::string> sixDyePlanes = {"dye0-K.pbm", "dye1-C.pbm", "dye2-LC.pbm",
                                                 "dye3-M.pbm", "dye4-LM.pbm", "dye5-Y.pbm"};
  const std::vector<std::string> fourPgmPlanes = {"dye0-K.pgm", "dye1-C.pgm", "dye2-M.pgm", "dye3-Y.pgm"};
  // What each row finds in out before it runs.
  const auto oldPlanes = [&] {
    for (const std::string& name : sixDyePlanes) WriteText("out/" + name, "P4\n1 1\n\x80");
    WriteText("out/report.json", "{\"old\": true}");
    WriteText("out/.preview.png.part-1-0", "left by a run that was killed");
  };
  bool linked = false;
  const auto linkedPreview = [&] { fs::create_symlink(elsewhere, out / "preview.png"), linked = true; };
  const auto foreignFile = [&] { WriteText("out/notes.txt", "mine"); };
  const auto oldPlanesAndForeign = [&] { oldPlanes(), foreignFile(); };
  const auto nothing = [] {};
  struct Case {
    std::function<void()> fixture;
    std::string args;
    int code;
    std::vector<std::string> says, present, absent;
  };
  const std::string print = "print " + input.string() + " -o " + out.string() + " -q --levels 3";
  const Case cases[] = {
      {nothing, print, 0, {}, fourPgmPlanes, {}},
      {nothing, print + " --force", 0, {}, fourPgmPlanes, {}},
      {oldPlanes, print, 5, {out.string(), "not empty", "--force"}, sixDyePlanes, fourPgmPlanes},
      {oldPlanes, print + " --force", 0, {}, fourPgmPlanes, sixDyePlanes},
      {foreignFile, print, 5, {"not empty", "notes.txt"}, {"notes.txt"}, {"preview.png"}},
      {foreignFile, print + " --force", 0, {}, {"notes.txt", "preview.png", "report.json"}, {}},
      {oldPlanesAndForeign, "print --force " + input.string() + " -o " + out.string() + " -q --levels 3", 0, {}, {"notes.txt", "dye0-K.pgm"}, {"dye0-K.pbm", "dye5-Y.pbm"}},
      {linkedPreview, print, 5, {"preview.png"}, {}, {"report.json"}},
      {linkedPreview, print + " --force", 5, {(out / "preview.png").string(), "symbolic link"}, {}, {"report.json"}},
      {foreignFile, "demo --out " + out.string(), 5, {"not empty"}, {"notes.txt"}, {"chart.png"}},
      {oldPlanesAndForeign, "demo --force --out " + out.string(), 0, {}, {"notes.txt", "chart.png", "six-dyes/preview.png"},
       {"dye0-K.pbm", "report.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(out);
    fs::create_directories(out);
    linked = false;
    c.fixture();
    const Result run = Tarvisk(c.args);
    EXPECT_EQ(run.code, c.code) << run.output;
    for (const std::string& text : c.says)
      EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    for (const std::string& name : c.present) EXPECT_TRUE(fs::exists(out / name)) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(out / name)) << name;
    // No temporary file is left, whether the run succeeded or not (the
    // fixture's own stays when the directory is refused).
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
      if (entry.path().filename() != ".preview.png.part-1-0" || c.code == 0) {
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
      }
    }
    if (linked) {
      EXPECT_TRUE(fs::is_symlink(out / "preview.png")) << "the link is neither replaced nor removed";
    }
    EXPECT_EQ(Slurp(elsewhere), "not to be touched") << "a link's target is never written";
    if (c.code == 0 && fs::exists(out / "notes.txt")) {
      EXPECT_EQ(Slurp(out / "notes.txt"), "mine");
    }
  }
}

// A photo taken turned or mirrored prints upright.  The upright picture is
// 32 x 16 pixels, black in its top left quarter; the stored pixels are that
// picture as the camera kept it (sides swapped for orientations 5 to 8, the
// black quarter in another corner), and the EXIF orientation says how to
// bring it upright.  A damaged EXIF block leaves the pixels as stored.
TEST_F(CliTest, ExifOrientationPrintsUpright) {
  struct Case {
    std::string name, exif;
    bool swapped;       // stored 16 x 32
    bool right, bottom;  // the corner the black quarter is stored in
  } cases[] = {
      {"no EXIF", "", false, false, false},
      {"1 upright", ExifBlock(1, true), false, false, false},
      {"2 mirrored", ExifBlock(2, true), false, true, false},
      {"3 turned half round", ExifBlock(3, true), false, true, true},
      {"4 flipped", ExifBlock(4, true), false, false, true},
      {"5 transposed", ExifBlock(5, true), true, false, false},
      {"6 to be turned clockwise", ExifBlock(6, true), true, false, true},
      {"6, little-endian", ExifBlock(6, false), true, false, true},
      {"7 transversed", ExifBlock(7, true), true, true, true},
      {"8 to be turned anticlockwise", ExifBlock(8, true), true, true, false},
      {"8, little-endian", ExifBlock(8, false), true, true, false},
      {"directory outside the block", ExifBlock(6, true, 4000), false, false, false},
      {"entries run past the block", ExifBlock(6, true, 18), false, false, false},
      // The tag is read before the count runs past the block.
      {"a count beyond its entries", ExifBlock(6, true, 8, 40), true, false, true},
      {"orientation 9", ExifBlock(9, true), false, false, false},
      {"no TIFF header", std::string("Exif\0\0XX", 8), false, false, false},
  };
  const int width = 32, height = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int sw = c.swapped ? height : width, sh = c.swapped ? width : height;
    std::vector<uint8_t> stored(size_t(sw) * sh * 3, 255);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        if ((x >= sw / 2) == c.right && (y >= sh / 2) == c.bottom)
          std::fill_n(&stored[(size_t(y) * sw + x) * 3], 3, uint8_t{0});
    const fs::path input = WriteText("photo.jpg", EncodeJpeg(sw, sh, stored, {c.exif}));
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    const Result run = Tarvisk("print " + input.string() + " -o " + out.string() +
                               " --dyes k --levels 2 --resolution 300x300 --input-resolution 300x300");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("(32 x 16 pixels"), std::string::npos) << run.output;
    const PlaneFile plane = ReadPlaneFile(out / "dye0-K.pbm");
    ASSERT_EQ(plane.width, width);
    ASSERT_EQ(plane.height, height);
    ASSERT_EQ(plane.samples.size(), size_t(width) * height);
    int inked[2][2] = {};  // [bottom][right]
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) inked[y >= height / 2][x >= width / 2] += plane.samples[size_t(y) * width + x];
    const int quarter = width * height / 4;
    EXPECT_GT(inked[0][0], quarter * 9 / 10) << "the black quarter prints top left";
    EXPECT_LT(inked[0][1] + inked[1][0] + inked[1][1], quarter / 10) << "and nothing else";
  }
}

// Without --input-resolution a file's own resolution is taken when the dyes
// print from it (PNG pHYs in pixels per metre, JPEG JFIF density per inch or
// per centimetre); otherwise 300 dpi stays and the summary says why.
TEST_F(CliTest, TheFileStatesItsResolution) {
  struct Case {
    std::string name, file;  // "png PIXELS-PER-METRE" or "jpeg UNIT DENSITY"
    int dyeRes;
    std::string options;
    int inputRes;  // the resolution printed from
    std::string says;
  } cases[] = {
      {"pHYs 600 dpi", "png 23622", 600, "", 600, "resolution: the file's resolution, 600 x 600 dpi"},
      {"pHYs 150 dpi", "png 5906", 600, "", 150, "resolution: the file's resolution, 150 x 150 dpi"},
      {"pHYs 600 dpi, dyes at 300", "png 23622", 300, "", 300,
       "the file states 600 x 600 dpi, which the dyes cannot print from: taken as 300 x 300 dpi"},
      {"pHYs 72 dpi", "png 2835", 600, "", 300,
       "the file states 72 x 72 dpi, which the dyes cannot print from: taken as 300 x 300 dpi"},
      {"pHYs 100 dpi: six samples per pixel", "png 3937", 600, "", 300,
       "the file states 100 x 100 dpi, which the library does not print from (black at 600 dpi across from 100 "
       "dpi input is 6 samples per pixel; the converters write 1, 2 or 4): taken as 300 x 300 dpi"},
      {"pHYs 200 dpi: three samples per pixel", "png 7874", 600, "", 300, "which the library does not print from"},
      {"pHYs 600 dpi, --input-resolution", "png 23622", 600, "--input-resolution 300x300", 300, ""},
      {"no pHYs", "png 0", 600, "", 300, ""},
      {"JFIF 150 dots per inch", "jpeg 1 150", 600, "", 150,
       "resolution: the file's resolution, 150 x 150 dpi"},
      {"JFIF 59 dots per cm", "jpeg 2 59", 600, "", 150,
       "resolution: the file's resolution, 150 x 150 dpi"},
      {"JFIF aspect only", "jpeg 0 1", 600, "", 300, ""},
  };
  const int width = 24, height = 16;
  const std::vector<uint8_t> rgb = Gradient(width, height);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream file(c.file);
    std::string kind;
    int a = 0, b = 0;
    file >> kind >> a >> b;
    fs::path input = dir_ / "in.png";
    if (kind == "png") WriteRgbPng(input, width, height, rgb, false, uint32_t(a));
    else input = WriteText("in.jpg", EncodeJpeg(width, height, rgb, {"", a, b}));
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    const Result run = Tarvisk("print " + input.string() + " -o " + out.string() + " --dyes k --levels 2 --resolution " +
                               std::to_string(c.dyeRes) + "x" + std::to_string(c.dyeRes) + " " + c.options);
    ASSERT_EQ(run.code, 0) << run.output;
    const std::string res = std::to_string(c.inputRes);
    EXPECT_NE(run.output.find("pixels at " + res + " x " + res + " dpi"), std::string::npos) << run.output;
    if (c.says.empty()) EXPECT_EQ(run.output.find("resolution:"), std::string::npos) << run.output;
    else EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(nlohmann::json::parse(Slurp(out / "report.json"))["pages"][0]["configuration"]["inputResolution"],
              nlohmann::json({c.inputRes, c.inputRes}));
    const Pbm plane = ReadPbm(out / "dye0-K.pbm");
    EXPECT_EQ(plane.width, width * c.dyeRes / c.inputRes);
    EXPECT_EQ(plane.height, height * c.dyeRes / c.inputRes);
  }
}


// Every command reads its line with the usual conventions: --name=value as
// well as --name value, options before or after the arguments, -- before an
// argument that begins with a dash, --help and --version on every command,
// and messages that name the option as it was given.
TEST_F(CliTest, CommandLinesFollowTheUsualConventions) {
  const fs::path input = WritePpm("g.ppm", 16, 8, Gradient(16, 8));
  WritePpm("-dash.ppm", 16, 8, Gradient(16, 8));
  const fs::path out = dir_ / "o";
  const std::string in = input.string(), o = out.string();
  const std::string inTempDir = "cd " + dir_.string() + " && ";
  std::vector<CommandCase> cases = {
      {"", "print " + in + " --output=" + o + " --tone=2 --quality=best", 0, {"printed " + in}, {}},
      {"", "print --quiet -o " + o + " " + in + " --dyes=k", 0, {}, {"printed"}},
      {inTempDir, "print -o " + o + " -- -dash.ppm", 0, {"printed -dash.ppm"}, {}},
      {inTempDir, "print -o " + o + " -dash.ppm", 1, {"unknown option -d"}, {}},
      {"", "print " + in + " -o " + o + " --tone", 1, {"--tone needs a value"}, {}},
      {"", "print " + in + " -o", 1, {"-o needs a value"}, {}},
      {"", "print " + in + " -o " + o + " --quiet=yes", 1, {"--quiet takes no value"}, {}},
      {"", "print " + in + " -o " + o + " --k 4", 1, {"--k is ambiguous (--k-levels, --k-resolution)"}, {}},
      {"", "print " + in + " -o " + o + " --width 4", 1, {"unknown option --width (see --help)"}, {}},
      {"", "print " + in + " -o " + o + " --tone=9", 1, {"--tone: 9 is outside -2..2"}, {}},
      // A value may begin with a dash: it is the option's all the same.
      {"", "print " + in + " -o " + o + " --tone -2 --intensity=-1", 0, {"printed " + in}, {}},
      {"", "print " + in + " -o " + o + " --tone -3", 1, {"--tone: -3 is outside -2..2"}, {}},
      {"", "print " + in + " " + in + " -o " + o, 1, {"exactly one input image"}, {}},
      {"", "memory --width 100", 1, {"unknown option --width"}, {}},
      {"", "memory 100 200", 1, {"one WIDTH at most"}, {}},
      {"", "memory --dyes=k --product=7 --quality=draft --resolution=600x600 100", 0, {"717 bytes"}, {}},
      {"", "info extra", 1, {"info takes no arguments"}, {}},
      {"", "table --bogus", 1, {"unknown option --bogus"}, {}},
      {"", "chart x.png 100", 1, {"FILE.png WIDTH HEIGHT"}, {}},
      {"", "demo --out=" + o + " --fast", 1, {"unknown option --fast"}, {}},
      {"", "--version", 0, {"tarvisk ", ", library "}, {}},
  };
  for (const char* command : {"print", "info", "memory", "table", "chart", "demo"}) {
    cases.push_back({"", std::string(command) + " --version", 0, {"tarvisk ", ", library "}, {"SYNOPSIS"}});
    cases.push_back({"", std::string(command) + " -h", 0, {"SYNOPSIS", std::string("tarvisk ") + command}, {}});
  }
  for (const CommandCase& c : cases) RunCase(c, out);
}

// The columns of `tarvisk info`'s selection table line up: every cell of a
// row begins where its heading begins.
TEST_F(CliTest, InfoColumnsLineUp) {
  const Result info = Tarvisk("info");
  ASSERT_EQ(info.code, 0);
  std::istringstream lines(info.output);
  std::string line, header;
  while (std::getline(lines, line) && line.find("  product") != 0) {
  }
  header = line;
  ASSERT_FALSE(header.empty()) << info.output;
  std::vector<size_t> starts;  // where each heading begins
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] != ' ' && (i == 0 || header[i - 1] == ' ') && !(header[i - 1] == ' ' && header[i - 2] != ' '))
      starts.push_back(i);
  ASSERT_GE(starts.size(), 10u) << header;
  int rows = 0;
  while (std::getline(lines, line) && !line.empty()) {
    ++rows;
    for (size_t k = 1; k < starts.size(); ++k) {
      ASSERT_LT(starts[k], line.size()) << line;
      EXPECT_EQ(line[starts[k] - 1], ' ') << "column " << k << ": " << line;
      EXPECT_NE(line[starts[k]], ' ') << "column " << k << ": " << line;
    }
  }
  EXPECT_GE(rows, 30) << info.output;
}

namespace {

// A page of a TIFF fixture: samples per pixel, bits per sample, the
// photometric interpretation, and the samples (16-bit ones in the machine's
// order, as libtiff takes them).
struct TiffPage {
  int width, height, samples, bits, photometric;
  std::vector<uint8_t> data;
  int planar = PLANARCONFIG_CONTIG;
  std::string profile = "";  // an ICC profile
};

void WriteTiff(const fs::path& path, const std::vector<TiffPage>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (const TiffPage& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.samples));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(p.bits));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(p.photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(p.planar));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(4));
    if (!p.profile.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(p.profile.size()), p.profile.data());
    const bool separate = p.planar == PLANARCONFIG_SEPARATE;
    const size_t sampleBytes = size_t(p.bits) / 8, line = size_t(p.width) * (separate ? 1 : p.samples) * sampleBytes;
    for (int s = 0; s < (separate ? p.samples : 1); ++s)
      for (int y = 0; y < p.height; ++y) {
        // Separate planes come from the interleaved samples, one at a time.
        std::vector<uint8_t> row(line);
        for (int x = 0; x < p.width; ++x)
          for (int c = 0; c < (separate ? 1 : p.samples); ++c)
            std::memcpy(&row[(size_t(x) * (separate ? 1 : p.samples) + c) * sampleBytes],
                        &p.data[((size_t(y) * p.width + x) * p.samples + (separate ? s : c)) * sampleBytes], sampleBytes);
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(s)), 1);
      }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// The 8-bit samples as 16-bit ones of the same value (v * 257).
std::vector<uint8_t> Widen(const std::vector<uint8_t>& eight) {
  std::vector<uint8_t> wide(eight.size() * 2);
  for (size_t i = 0; i < eight.size(); ++i) {
    const uint16_t v = uint16_t(eight[i] * 257);
    std::memcpy(&wide[2 * i], &v, 2);
  }
  return wide;
}

// Every file of a directory and its bytes.
std::map<std::string, std::string> Planes(const fs::path& dir, const std::string& prefix = "") {
  std::map<std::string, std::string> planes;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0 && name.find("dye") != std::string::npos)
      planes[name.substr(prefix.size())] = Slurp(entry.path());
  }
  return planes;
}

}  // namespace

// Every page of an input prints, its files numbered page1-, page2-: the
// images of a PNM stream, the pages of a TIFF (RGB, CMYK or gray, 8 or 16
// bits, samples interleaved or in planes).  Each encoding of a picture
// prints the same dots as the plain 8-bit one.
TEST_F(CliTest, EveryPageOfAnInputPrints) {
  const int w = 24, h = 12;
  const std::vector<uint8_t> rgb = Gradient(w, h);
  std::vector<uint8_t> gray(size_t(w) * h), cmyk(size_t(w) * h * 4), bits;
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = rgb[i * 3];
  for (size_t i = 0; i < gray.size(); ++i)
    for (int c = 0; c < 4; ++c) cmyk[i * 4 + c] = uint8_t((rgb[i * 3 + c % 3] + 40 * c) & 0xFF);
  // Bitmaps: black where the gradient's red is below half.
  std::string pbm = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n", plainPbm = "P1\n24 12\n";
  std::vector<uint8_t> bitGray(gray.size());
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> row(size_t(w + 7) / 8, 0);
    for (int x = 0; x < w; ++x) {
      const bool black = gray[size_t(y) * w + x] < 128;
      bitGray[size_t(y) * w + x] = black ? 0 : 255;
      if (black) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      plainPbm += black ? "1" : "0";
    }
    pbm.append(row.begin(), row.end());
    plainPbm += "\n";
  }
  const auto pnm = [&](const std::string& magic, int channels, const std::vector<uint8_t>& samples, int maxval) {
    std::string text = magic + "\n# made by the test\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
                       std::to_string(maxval) + "\n";
    const bool plain = magic == "P2" || magic == "P3";
    for (size_t i = 0; i < size_t(w) * h * channels; ++i) {
      const unsigned v = (samples[i] * unsigned(maxval) + 127) / 255;
      if (plain) text += std::to_string(v) + (i % 12 == 11 ? "\n" : " ");
      else if (maxval > 255) text += std::string{char(v >> 8), char(v & 0xFF)};
      else text += char(v);
    }
    return text;
  };
  const std::string ppm = pnm("P6", 3, rgb, 255), pgm = pnm("P5", 1, gray, 255);
  const std::string pam = "P7\nWIDTH 24\nHEIGHT 12\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n" +
                          std::string(cmyk.begin(), cmyk.end());
  const fs::path tiff = dir_ / "pages.tif";
  WriteTiff(tiff, {{w, h, 3, 8, PHOTOMETRIC_RGB, rgb},
                   {w, h, 4, 8, PHOTOMETRIC_SEPARATED, cmyk},
                   {w, h, 1, 8, PHOTOMETRIC_MINISBLACK, gray},
                   {w, h, 3, 16, PHOTOMETRIC_RGB, Widen(rgb)},
                   {w, h, 4, 16, PHOTOMETRIC_SEPARATED, Widen(cmyk), PLANARCONFIG_SEPARATE},
                   {w, h, 3, 8, PHOTOMETRIC_RGB, rgb, PLANARCONFIG_SEPARATE}});
  const std::string sharedOptions = " --dyes kcmy --levels 2 --resolution 300x300 --input-resolution 300x300 -q";
  // The dots each reference prints.
  std::map<std::string, std::map<std::string, std::string>> reference;
  for (const auto& [name, bytes] : std::map<std::string, std::string>{
           {"rgb", ppm}, {"gray", pgm}, {"cmyk", pam}, {"bitmap", pnm("P5", 1, bitGray, 255)}}) {
    const fs::path out = dir_ / ("ref-" + name);
    ASSERT_EQ(Tarvisk("print " + WriteText(name + ".ref", bytes).string() + " -o " + out.string() + sharedOptions).code, 0);
    reference[name] = Planes(out);
    ASSERT_EQ(reference[name].size(), 4u) << name;
  }
  struct Case {
    std::string name, file;
    std::vector<std::string> pages;  // the reference each page prints as
    std::string options;
  } cases[] = {
      {"a PPM and a PGM in one stream", WriteText("two.pnm", ppm + pgm).string(), {"rgb", "gray"}, ""},
      {"three images, a newline between", WriteText("three.pnm", pgm + "\n" + ppm + "\n" + pam).string(),
       {"gray", "rgb", "cmyk"}, ""},
      {"16-bit PPM", WriteText("16.ppm", pnm("P6", 3, rgb, 65535)).string(), {"rgb"}, ""},
      {"plain PPM", WriteText("plain.ppm", pnm("P3", 3, rgb, 255)).string(), {"rgb"}, ""},
      {"plain PGM", WriteText("plain.pgm", pnm("P2", 1, gray, 255)).string(), {"gray"}, ""},
      {"PBM", WriteText("b.pbm", pbm).string(), {"bitmap"}, ""},
      {"plain PBM", WriteText("plain.pbm", plainPbm).string(), {"bitmap"}, ""},
      {"TIFF of six pages", tiff.string(), {"rgb", "cmyk", "gray", "rgb", "cmyk", "rgb"}, ""},
      {"TIFF pages 2 to 3", tiff.string(), {"", "cmyk", "gray"}, " --pages 2-3"},
      {"TIFF page 5", tiff.string(), {"", "", "", "", "cmyk"}, " --pages=5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    const Result run = Tarvisk("print " + c.file + " -o " + out.string() + sharedOptions + c.options);
    ASSERT_EQ(run.code, 0) << run.output;
    const bool numbered = c.pages.size() > 1 || !c.options.empty();
    size_t printed = 0;
    for (size_t p = 0; p < c.pages.size(); ++p) {
      const std::string prefix = numbered ? "page" + std::to_string(p + 1) + "-" : "";
      if (c.pages[p].empty()) {
        EXPECT_FALSE(fs::exists(out / (prefix + "preview.png"))) << "page " << p + 1 << " is not printed";
        continue;
      }
      ++printed;
      EXPECT_TRUE(Planes(out, prefix) == reference[c.pages[p]]) << "page " << p + 1 << " prints as " << c.pages[p];
      EXPECT_TRUE(fs::exists(out / (prefix + "preview.png"))) << prefix;
    }
    EXPECT_EQ(Planes(out).size(), printed * 4) << "no other planes";
  }
  // From a pipe, which cannot seek, the same pages.
  const fs::path out = dir_ / "piped";
  const Result run = Tarvisk("print - -o " + out.string() + sharedOptions, "cat " + tiff.string() + " | ");
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(Planes(out, "page2-") == reference["cmyk"]);
  EXPECT_EQ(Planes(out).size(), 6u * 4);
}

// A document renders page by page through Ghostscript: a PDF from
// Ghostscript's own documentation and a PostScript program written here.  Without
// Ghostscript the refusal says what is missing.
TEST_F(CliTest, DocumentsRenderThroughGhostscript) {
  fs::path pdf = "/usr/share/doc/ghostscript/GS9_Color_Management.pdf";
  const fs::path ps = WriteText("two.ps",
                                "%!PS-Adobe-3.0\n<< /PageSize [576 720] >> setpagedevice\n/Helvetica findfont 48 scalefont setfont\n"
                                "72 600 moveto (one) show showpage\n0 0 moveto 200 0 rlineto 0 200 rlineto fill showpage\n");
  const fs::path out = dir_ / "o";
  const std::string o = " -o " + out.string() + " --dyes k --levels 2 --resolution 300x300 --input-resolution 75x75";
  // Without Ghostscript: the same refusal whatever else the machine has.
  RunCase({"PATH=/nonexistent ", "print " + ps.string() + o, 2,
           {ps.string(), "PostScript document is rendered by Ghostscript (gs), which is not installed"}, {}},
          out);
  RunCase({"", "print " + WriteText("bad.pdf", "%PDF-1.4\nnothing here\n").string() + o, 2, {"bad.pdf: "}, {}}, out);
  if (std::system("command -v gs >/dev/null 2>&1") != 0) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  if (!fs::exists(pdf)) {
    // Some system images leave /usr/share/doc out: a PDF of as many pages
    // made here by Ghostscript stands in.
    std::string pages = "%!PS\n/Helvetica findfont 48 scalefont setfont\n";
    for (int p = 1; p <= 42; ++p) pages += "72 600 moveto (page " + std::to_string(p) + ") show showpage\n";
    pdf = dir_ / "made.pdf";
    ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + pdf.string() + " " +
                           WriteText("made.ps", pages).string())
                              .c_str()),
              0);
    std::printf("%s is missing (ghostscript-doc ships it): printing a PDF made here\n",
                "/usr/share/doc/ghostscript/GS9_Color_Management.pdf");
  }
  struct Case {
    std::string args;
    std::vector<std::string> pages;  // what each page is said to be
  } cases[] = {
      {"print " + ps.string() + o, {"page 1 (600 x 750 pixels at 75 x 75 dpi, 8.00 x 10.00 in)", "page 2 (600 x 750 pixels"}},
      {"print " + pdf.string() + o + " --pages 1-2", {"page 1 (", "page 2 ("}},
      {"print " + pdf.string() + o + " --pages 17", {"page 17 ("}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(out);
    const Result run = Tarvisk(c.args);
    ASSERT_EQ(run.code, 0) << run.output;
    for (const std::string& page : c.pages) EXPECT_NE(run.output.find(page), std::string::npos) << run.output;
    EXPECT_EQ(Planes(out).size(), c.pages.size()) << "one plane per page";
  }
  // The PostScript's second page is a filled square at the bottom left: ink
  // there and none at the top.
  fs::remove_all(out);
  ASSERT_EQ(Tarvisk("print " + ps.string() + o).code, 0);
  const Pbm square = ReadPbm(out / "page2-dye0-K.pbm");
  ASSERT_EQ(square.width, 600 * 4);
  const auto inked = [&](int x, int y) { return (square.bits[size_t(y) * ((square.width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1; };
  EXPECT_EQ(inked(100, square.height - 100), 1);
  EXPECT_EQ(inked(100, 100), 0);
  RunCase({"", "print " + pdf.string() + o + " --pages 50", 2, {"has no page 50"}, {}}, out);
  RunCase({"cat " + ps.string() + " | ", "print - " + o, 0, {"printed standard input page 2 (600 x 750 pixels"}, {}}, out);
  RunCase({"", "print " + pdf.string() + o + " --pages 0", 1, {"--pages: 0 is outside"}, {}}, out);
}

namespace {

// A PNG of gray (1) or RGB (3) samples with an iCCP chunk.
void WritePngWithProfile(const fs::path& path, int width, int height, int channels, const std::vector<uint8_t>& pixels,
                         const std::string& profile) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_iCCP(png, info, "embedded", PNG_COMPRESSION_TYPE_BASE, reinterpret_cast<png_const_bytep>(profile.data()),
               png_uint_32(profile.size()));
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, &pixels[size_t(y) * width * channels]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// The pixels of a JPEG as libjpeg decodes them, RGB.
std::vector<uint8_t> DecodeJpeg(const std::string& bytes) {
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> rgb(size_t(info.output_width) * info.output_height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[size_t(info.output_scanline) * info.output_width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return rgb;
}

// What Little CMS makes of pixels in a profile's colours, in sRGB.
std::vector<uint8_t> ToSrgb(const std::string& profile, bool gray, const std::vector<uint8_t>& pixels) {
  cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(in, gray ? TYPE_GRAY_8 : TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  const size_t n = pixels.size() / (gray ? 1 : 3);
  std::vector<uint8_t> out(n * 3);
  cmsDoTransform(t, pixels.data(), out.data(), cmsUInt32Number(n));
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(in);
  return out;
}

}  // namespace

// An embedded ICC profile (PNG iCCP, JPEG APP2, TIFF) brings RGB and gray
// pixels to sRGB before the library sees them: each prints the dots of its
// pixels converted to sRGB by Little CMS, not those of the pixels as
// stored.  CMYK stays device CMYK, and a profile for other pixels changes
// nothing; the summary says which.
TEST_F(CliTest, EmbeddedProfilesBringTheColoursToSrgb) {
  const std::string adobe = Slurp("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
  const std::string grayProfile = Slurp("/usr/share/color/icc/Gray-CIE_L.icc");
  const std::string cmykProfile = Slurp("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  ASSERT_FALSE(adobe.empty() || grayProfile.empty()) << "icc-profiles-free ships the profiles";
  ASSERT_FALSE(cmykProfile.empty()) << "ghostscript ships its CMYK profile";
  const int w = 32, h = 16;
  const std::vector<uint8_t> rgb = Gradient(w, h);
  std::vector<uint8_t> gray(size_t(w) * h), cmyk(size_t(w) * h * 4);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = rgb[i * 3 + 1];
  for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = uint8_t(rgb[i % rgb.size()] / 2);
  const std::string jpeg = EncodeJpeg(w, h, rgb, {"", 0, 1, adobe});
  const std::string options = " --dyes kcmy --levels 2 --resolution 300x300 --input-resolution 300x300";
  // The dots of a picture given as PPM (3 samples) or PGM (1) without a profile.
  const auto dots = [&](const std::string& name, const std::vector<uint8_t>& pixels, int channels) {
    const fs::path out = dir_ / ("ref-" + name);
    const fs::path file = channels == 3 ? WritePpm(name + ".ppm", w, h, pixels)
                                        : WriteText(name + ".pgm", "P5\n32 16\n255\n" + std::string(pixels.begin(), pixels.end()));
    EXPECT_EQ(Tarvisk("print " + file.string() + " -o " + out.string() + options + " -q").code, 0);
    return Planes(out);
  };
  const fs::path cmykTiff = dir_ / "cmyk.tif", cmykTaggedTiff = dir_ / "cmyk-profile.tif", rgbTiff = dir_ / "adobe.tif";
  WriteTiff(cmykTiff, {{w, h, 4, 8, PHOTOMETRIC_SEPARATED, cmyk}});
  WriteTiff(cmykTaggedTiff, {{w, h, 4, 8, PHOTOMETRIC_SEPARATED, cmyk, PLANARCONFIG_CONTIG, cmykProfile}});
  WriteTiff(rgbTiff, {{w, h, 3, 8, PHOTOMETRIC_RGB, rgb, PLANARCONFIG_CONTIG, adobe}});
  const fs::path rgbPng = dir_ / "adobe.png", grayPng = dir_ / "gray.png", wrongTiff = dir_ / "wrong.tif";
  WritePngWithProfile(rgbPng, w, h, 3, rgb, adobe);
  WritePngWithProfile(grayPng, w, h, 1, gray, grayProfile);
  WriteTiff(wrongTiff, {{w, h, 3, 8, PHOTOMETRIC_RGB, rgb, PLANARCONFIG_CONTIG, grayProfile}});
  const auto asStored = dots("stored", rgb, 3);
  struct Case {
    std::string name, file;
    std::map<std::string, std::string> expected;
    std::string says;
  } cases[] = {
      {"PNG iCCP, Adobe RGB", rgbPng.string(), dots("png", ToSrgb(adobe, false, rgb), 3),
       "colour: ICC profile 'Compatible with Adobe RGB (1998)': converted to sRGB"},
      {"TIFF, Adobe RGB", rgbTiff.string(), dots("tiff", ToSrgb(adobe, false, rgb), 3), "converted to sRGB"},
      {"JPEG APP2, Adobe RGB", WriteText("adobe.jpg", jpeg).string(), dots("jpeg", ToSrgb(adobe, false, DecodeJpeg(jpeg)), 3),
       "converted to sRGB"},
      {"PNG iCCP, gray", grayPng.string(), dots("gray", ToSrgb(grayProfile, true, gray), 3), "converted to sRGB"},
      {"TIFF, CMYK", cmykTaggedTiff.string(), {}, "CMYK printed as device CMYK"},
      {"TIFF, a gray profile on RGB", wrongTiff.string(), asStored, "is not one for RGB pixels"},
  };
  {
    const fs::path out = dir_ / "cmyk-ref";
    ASSERT_EQ(Tarvisk("print " + cmykTiff.string() + " -o " + out.string() + options + " -q").code, 0);
    cases[4].expected = Planes(out);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    const Result run = Tarvisk("print " + c.file + " -o " + out.string() + options);
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    ASSERT_EQ(c.expected.size(), 4u);
    EXPECT_TRUE(Planes(out) == c.expected) << "the dots of the pixels in sRGB";
  }
  EXPECT_FALSE(cases[0].expected == asStored) << "Adobe RGB pixels taken as sRGB print other dots";
}

// report.json is JSON whatever the file is called (bytes that are not
// UTF-8 become U+FFFD), and says what ran: the schema, the program's and the
// library's versions, the command line, every page with the file's size and
// the printed one, and the time split into reading, the library, the
// preview and writing.  --report json puts the same report on standard
// output.
TEST_F(CliTest, TheReportIsJsonAndSaysWhatRan) {
  const fs::path latin1 = WritePpm("caf\xe9.ppm", 40, 24, Gradient(40, 24));
  const fs::path two = WriteText("two.pnm", Slurp(WritePpm("a.ppm", 40, 24, Gradient(40, 24))) +
                                                Slurp(WritePpm("b.ppm", 20, 30, Gradient(20, 30))));
  const fs::path out = dir_ / "out";
  struct Case {
    std::string args;
    std::vector<std::pair<int, int>> sizes;  // each page's size in the file
    bool jsonOnStdout;
  } cases[] = {
      {"print '" + latin1.string() + "' -o " + out.string() + " --fit letter -q", {{40, 24}}, false},
      {"print " + two.string() + " -o " + out.string() + " --report json", {{40, 24}, {20, 30}}, true},
      {"print " + two.string() + " -o " + out.string() + " --report=text --pages 2", {{20, 30}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(out);
    const Result run = Tarvisk(c.args);
    ASSERT_EQ(run.code, 0) << run.output;
    const std::string text = Slurp(out / "report.json");
    nlohmann::json report;
    ASSERT_NO_THROW(report = nlohmann::json::parse(text)) << text;
    if (c.jsonOnStdout) EXPECT_EQ(nlohmann::json::parse(run.output), report) << "the same report on standard output";
    else EXPECT_FALSE(nlohmann::json::accept(run.output)) << run.output;
    EXPECT_EQ(report["schemaVersion"], 2);
    EXPECT_EQ(report["program"]["name"], "tarvisk");
    EXPECT_FALSE(report["program"]["version"].get<std::string>().empty());
    EXPECT_FALSE(report["program"]["library"].get<std::string>().empty());
    EXPECT_EQ(report["commandLine"][0], kProgram);
    EXPECT_EQ(report["commandLine"][1], "print");
    EXPECT_GE(report["commandLine"].size(), 4u);
    ASSERT_EQ(report["pages"].size(), c.sizes.size());
    EXPECT_EQ(report["input"]["pages"], c.sizes.size());
    for (size_t p = 0; p < c.sizes.size(); ++p) {
      const nlohmann::json& page = report["pages"][p];
      EXPECT_EQ(page["input"]["width"], c.sizes[p].first);
      EXPECT_EQ(page["input"]["height"], c.sizes[p].second);
      EXPECT_TRUE(page["printed"]["width"].is_number() && page["printed"]["height"].is_number());
      for (const nlohmann::json& plane : page["planes"]) EXPECT_TRUE(fs::exists(out / plane["file"].get<std::string>()));
      EXPECT_TRUE(fs::exists(out / page["preview"]["file"].get<std::string>()));
      for (const char* part : {"librarySeconds", "previewSeconds", "writeSeconds"})
        EXPECT_GT(page["time"][part].get<double>(), 0) << part;
    }
    for (const char* part : {"decodeSeconds", "librarySeconds", "previewSeconds", "writeSeconds"})
      EXPECT_GT(report["time"][part].get<double>(), 0) << part;
  }
  const nlohmann::json named = nlohmann::json::parse(Slurp(dir_ / "out" / "report.json"));
  fs::remove_all(out);
  ASSERT_EQ(Tarvisk(cases[0].args).code, 0);
  const std::string file = nlohmann::json::parse(Slurp(out / "report.json"))["input"]["file"];
  EXPECT_EQ(file, (dir_ / "caf\xef\xbf\xbd.ppm").string()) << "the byte that is not UTF-8 shown as U+FFFD";
  EXPECT_EQ(named["pages"][0]["page"], 2);
  RunCase({"", "print " + two.string() + " -o " + out.string() + " --report xml", 1, {"--report: unknown value 'xml'"}, {}},
          out);
}

// A run leaves all of its results or none: when a later page cannot be
// read, is refused by the library or cannot be written, the message names
// the page, and the files of the pages before it are gone too.
TEST_F(CliTest, APageThatFailsTakesTheWholeRunWithIt) {
  const std::string small = Slurp(WritePpm("small.ppm", 4, 4, Gradient(4, 4)));
  const std::string cmyk = "P7\nWIDTH 4\nHEIGHT 4\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n" + std::string(64, '\x40');
  const fs::path mixed = WriteText("mixed.pnm", small + cmyk);
  const fs::path large = WriteText("large.pnm", small + Slurp(WritePpm("large.ppm", 200, 200, Gradient(200, 200))));
  const fs::path cut = WriteText("cut.pnm", small + "P6\n4 4\n255\nabc");
  const fs::path trailing = WriteText("trailing.pnm", small + "\nGIF89a");
  const fs::path out = dir_ / "o";
  const std::string o = " -o " + out.string() + " -q";
  const CommandCase cases[] = {
      {"", "print " + mixed.string() + o, 0, {}, {}},
      // Six dyes print from RGB only: the CMYK second page is refused.
      {"", "print " + mixed.string() + o + " --product 12", 3, {mixed.string() + " page 2: ", "six dyes print RGB input"}, {}},
      {"trap '' XFSZ; ulimit -f 2; ", "print " + large.string() + o, 5, {large.string() + " page 2: ", "File too large"}, {}},
      {"", "print " + cut.string() + o, 2, {cut.string() + " (image 2): file is truncated"}, {}},
      {"", "print " + trailing.string() + o, 2, {"what follows image 1 is not a PNM image"}, {}},
      {"", "print " + mixed.string() + o + " --pages 3", 2, {mixed.string() + ": has 2 pages, not page 3"}, {}},
      {"", "print " + mixed.string() + o + " --pages 3-4", 2, {"has 2 pages, not pages 3 to 4"}, {}},
      {"", "print " + mixed.string() + o + " --pages 5-", 2, {"has 2 pages, not page 5 or any after it"}, {}},
      {"", "print " + mixed.string() + o + " --pages 2-1", 1, {"--pages: 1 is outside 2..1000000"}, {}},
      {"", "print " + mixed.string() + o + " --pages x", 1, {"--pages: 'x' is not a number"}, {}},
  };
  for (const CommandCase& c : cases) RunCase(c, out);
}

// The preview is an sRGB PNG that states its resolution, so that a viewer
// shows its colours as they are and at the printed size.
TEST_F(CliTest, ThePreviewStatesSrgbAndItsResolution) {
  const fs::path input = WritePpm("g.ppm", 120, 80, Gradient(120, 80));
  struct Case {
    std::string options;
  } cases[] = {{""}, {"--fit letter"}, {"--input-resolution 600x600 --resolution 600x600"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    const Result run = Tarvisk("print " + input.string() + " -o " + out.string() + " -q " + c.options);
    ASSERT_EQ(run.code, 0) << run.output;
    const nlohmann::json preview = nlohmann::json::parse(Slurp(out / "report.json"))["pages"][0]["preview"];
    FILE* f = std::fopen((out / "preview.png").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    int intent = -1;
    EXPECT_TRUE(png_get_sRGB(png, info, &intent)) << "an sRGB chunk";
    png_uint_32 x = 0, y = 0;
    int unit = -1;
    EXPECT_TRUE(png_get_pHYs(png, info, &x, &y, &unit));
    EXPECT_EQ(unit, PNG_RESOLUTION_METER);
    EXPECT_NEAR(x * 0.0254, preview["dpi"].get<double>(), 0.05);
    EXPECT_EQ(x, y);
    EXPECT_EQ(png_get_image_width(png, info), preview["width"].get<png_uint_32>());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
  }
}
