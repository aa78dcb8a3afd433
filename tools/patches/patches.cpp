// tarvisk_patches: renders flat patches (every 8th level, and full ink) and a
// ramp with one halftone kernel and the library's built-in tables, row by row
// the way the band engine drives a plane: matrix row (row + phase) mod period,
// serpentine direction from the output-row count, one pseudo-random noise
// start per row from the generator seeded with 1, and one error row with its
// guards carried from row to row (cleared at the start of every patch, as at
// a page start).  Writes gNNN.pbm (gNNN_b0.pbm, gNNN_b1.pbm, ... for dyes of
// several levels: bit 0 of the level first) and ramp.pbm (ramp_bN.pbm).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "kernels/kernels.h"
#include "platform/platform.h"

namespace {

using tarvisk::HalftoneKernel;
using tarvisk::HalftonePlane;

struct KernelName {
  const char* name;
  HalftoneKernel kernel;
  bool scatter;  // needs noise, tone table and error row
};
const KernelName kKernels[] = {
    {"PatternBinary", tarvisk::PatternBinaryKernel, false},
    {"PatternBinaryStride", tarvisk::PatternBinaryStrideKernel, false},
    {"PatternBinaryWide", tarvisk::PatternBinaryWideKernel, false},
    {"PatternLevels", tarvisk::PatternLevelsKernel, false},
    {"PatternToneTable", tarvisk::PatternToneTableKernel, false},
    {"ScatterBinary", tarvisk::ScatterBinaryKernel, true},
    {"ScatterThirdsBinary", tarvisk::ScatterThirdsBinaryKernel, true},
    {"ScatterPatternBinary", tarvisk::ScatterPatternBinaryKernel, true},
    {"ScatterFourLevel", tarvisk::ScatterFourLevelKernel, true},
    {"ScatterEightLevel", tarvisk::ScatterEightLevelKernel, true},
};

struct Options {
  std::string out;
  const KernelName* kernel = nullptr;
  int matrix = 0, noise = 0, tone = 0, levels = 2;
  int cuts[3] = {0, 0, 0};
  int group = 0;  // matrix phase of the black (0), cyan (1) or magenta (2) group
  int size = 256;
  bool square = true;
};

void Usage() {
  std::fprintf(stderr,
               "usage: tarvisk_patches OUTDIR --kernel NAME [--matrix ID] [--noise ID] [--tone ID]\n"
               "       [--levels L] [--cuts A,B[,C]] [--group k|c|m] [--size N] [--half]\n"
               "   or: tarvisk_patches OUTDIR --method 0|1|7|8 (the ordered or scatter set-up of a method)\n"
               "kernels:");
  for (const auto& k : kKernels) std::fprintf(stderr, " %s", k.name);
  std::fprintf(stderr, "\n");
  std::exit(2);
}

// A table's payload from the built-in tables, or exit with a message.
std::vector<uint8_t> Table(int id) {
  tarvisk::TableHandle handle = nullptr;
  const void* data = nullptr;
  if (tarvisk::FindTable(tarvisk::kTableType, uint16_t(id), &handle) != 0 ||
      tarvisk::LockTable(handle, &data) != 0 || !data) {
    std::fprintf(stderr, "tarvisk_patches: table %d is not built in\n", id);
    std::exit(1);
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> copy(bytes, bytes + tarvisk::TableSize(handle));
  tarvisk::UnlockTable(handle);
  tarvisk::FreeTable(handle);
  return copy;
}

const KernelName* FindKernel(const std::string& name) {
  for (const auto& k : kKernels)
    if (name == k.name) return &k;
  return nullptr;
}

Options Parse(int argc, char** argv) {
  Options o;
  if (argc < 2) Usage();
  o.out = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--kernel") {
      o.kernel = FindKernel(value());
      if (!o.kernel) Usage();
    } else if (a == "--method") {
      const int m = std::atoi(value().c_str());
      if (m == 0 || m == 7 || m == 8) {
        o.kernel = FindKernel("PatternBinaryWide");
        o.matrix = m == 0 ? 100 : m == 7 ? 103 : 105;
      } else if (m == 1) {
        o.kernel = FindKernel("ScatterBinary");
        o.matrix = 102;
        o.noise = 121;
        o.tone = 701;
      } else {
        Usage();
      }
    } else if (a == "--matrix") {
      o.matrix = std::atoi(value().c_str());
    } else if (a == "--noise") {
      o.noise = std::atoi(value().c_str());
    } else if (a == "--tone") {
      o.tone = std::atoi(value().c_str());
    } else if (a == "--levels") {
      o.levels = std::atoi(value().c_str());
    } else if (a == "--cuts") {
      std::sscanf(value().c_str(), "%d,%d,%d", &o.cuts[0], &o.cuts[1], &o.cuts[2]);
    } else if (a == "--group") {
      const std::string g = value();
      o.group = g == "c" ? 1 : g == "m" ? 2 : 0;
    } else if (a == "--size") {
      o.size = std::atoi(value().c_str()) / 8 * 8;
    } else if (a == "--half") {
      o.square = false;
    } else {
      Usage();
    }
  }
  if (!o.kernel || o.size < 8 || o.size > 8192) Usage();
  if (o.kernel->scatter && (!o.noise || !o.tone)) {
    std::fprintf(stderr, "tarvisk_patches: %s needs --noise and --tone\n", o.kernel->name);
    std::exit(2);
  }
  if (!o.matrix && o.kernel->kernel != tarvisk::ScatterBinaryKernel && o.kernel->kernel != tarvisk::ScatterFourLevelKernel &&
      o.kernel->kernel != tarvisk::ScatterEightLevelKernel && o.kernel->kernel != tarvisk::ScatterThirdsBinaryKernel) {
    std::fprintf(stderr, "tarvisk_patches: %s needs --matrix\n", o.kernel->name);
    std::exit(2);
  }
  return o;
}

int BitPlanes(const Options& o) {
  if (o.levels <= 2) return 1;
  return o.levels >= 8 ? 3 : 2;
}

struct Renderer {
  const Options& o;
  std::vector<uint8_t> matrixTable, tone, cutTables[3];
  std::vector<int16_t> noise;
  const uint8_t* rows = nullptr;  // matrix row 0
  unsigned period = 1, stride = 0, phase = 0;

  explicit Renderer(const Options& options) : o(options) {
    if (o.matrix) {
      matrixTable = Table(o.matrix);
      period = matrixTable[0] + 1u;
      // The split-resolution matrix has no stride byte.
      const bool hasStride = o.matrix != 104;
      stride = hasStride ? matrixTable[1] : period;
      const uint8_t* phases = matrixTable.data() + (hasStride ? 2 : 1);
      phase = phases[o.group];
      rows = phases + 3;
      if (matrixTable.size() < size_t(rows - matrixTable.data()) + size_t(period) * stride) {
        std::fprintf(stderr, "tarvisk_patches: table %d is too short for its matrix\n", o.matrix);
        std::exit(1);
      }
      if (!hasStride) stride = 0;  // as plane setup reports it
    }
    if (o.noise) {
      const auto bytes = Table(o.noise);
      noise.resize(3 * tarvisk::kNoiseArray);
      std::memcpy(noise.data(), bytes.data(), noise.size() * sizeof(int16_t));
    }
    if (o.tone) tone = Table(o.tone);
    for (int i = 0; i < 3; ++i)
      if (o.cuts[i]) cutTables[i] = Table(o.cuts[i]);
  }

  // One image of `height` rows, every row the same contone samples.
  std::vector<std::vector<uint8_t>> Render(const std::vector<uint8_t>& samples, int height) {
    const int width = int(samples.size());
    const int planes = BitPlanes(o);
    std::vector<std::vector<uint8_t>> image(planes, std::vector<uint8_t>(size_t(width / 8) * height, 0));
    std::vector<int16_t> errors(size_t(width) + 2, 0);  // a page start clears the row and its guards
    tarvisk::SeedRandom(1);
    uint32_t outputRows = 0;
    HalftonePlane planeRecords[6] = {};
    tarvisk::DyeRoles roles = {{0, 1, 2, 3, 4, 5}};
    for (int r = 0; r < height; ++r) {
      HalftonePlane& p = planeRecords[0];
      p = HalftonePlane{};
      p.kind = uint32_t(o.group == 0 ? 0 : o.group == 1 ? 2 : 4);
      p.pixelCount = uint16_t(width);
      p.input = samples.data();
      p.out0 = image[0].data() + size_t(r) * (width / 8);
      p.out1 = planes > 1 ? image[1].data() + size_t(r) * (width / 8) : nullptr;
      p.out2 = planes > 2 ? image[2].data() + size_t(r) * (width / 8) : nullptr;
      if (rows) p.matrixRow = rows + size_t((unsigned(r) + phase) % period) * (stride ? stride : period);
      p.matrixPhase = uint16_t(phase);
      p.matrixLast = uint16_t(period - 1);
      p.matrixStride = uint16_t(stride);
      p.levels = uint16_t(o.levels);
      for (int i = 0; i < 3; ++i) p.levelCuts[i] = cutTables[i].empty() ? nullptr : cutTables[i].data();
      p.toneTable = tone.empty() ? nullptr : tone.data();
      p.noiseTable = noise.empty() ? nullptr : noise.data();
      p.lowCut = p.kind == 0 ? 3 : 4;
      p.errorRow = errors.data() + 1;
      // The output-row counter advances before the row; odd rows run left to right.
      ++outputRows;
      p.rowParity = int16_t(outputRows & 1u);
      p.noiseIndex = int16_t(tarvisk::NextRandom() & 0xFF);
      p.squarePixels = o.square;
      o.kernel->kernel(planeRecords, 0, &roles);
    }
    return image;
  }
};

bool WritePbm(const std::string& path, const std::vector<uint8_t>& bits, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P4\n%d %d\n", width, height);
  const bool ok = std::fwrite(bits.data(), 1, bits.size(), f) == bits.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteImage(const Options& o, const std::string& stem, const std::vector<std::vector<uint8_t>>& image,
                int width, int height) {
  if (image.size() == 1) return WritePbm(o.out + "/" + stem + ".pbm", image[0], width, height);
  for (size_t b = 0; b < image.size(); ++b)
    if (!WritePbm(o.out + "/" + stem + "_b" + std::to_string(b) + ".pbm", image[b], width, height)) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  Renderer renderer(o);
  int written = 0;
  std::vector<int> levels;
  for (int g = 0; g < 256; g += 8) levels.push_back(g);
  levels.push_back(255);
  for (int g : levels) {
    const std::vector<uint8_t> flat(size_t(o.size), uint8_t(g));
    char stem[16];
    std::snprintf(stem, sizeof stem, "g%03d", g);
    if (!WriteImage(o, stem, renderer.Render(flat, o.size), o.size, o.size)) {
      std::fprintf(stderr, "tarvisk_patches: cannot write into %s\n", o.out.c_str());
      return 1;
    }
    ++written;
  }
  // The ramp: no ink at the left to full ink at the right, four times as wide
  // as a patch.
  const int rampWidth = 4 * o.size;
  std::vector<uint8_t> ramp(static_cast<size_t>(rampWidth));
  for (int x = 0; x < rampWidth; ++x) ramp[size_t(x)] = uint8_t(x * 255 / (rampWidth - 1));
  if (!WriteImage(o, "ramp", renderer.Render(ramp, o.size), rampWidth, o.size)) return 1;
  std::printf("%s: %d patches of %d x %d and a %d x %d ramp in %s\n", o.kernel->name, written, o.size, o.size,
              rampWidth, o.size, o.out.c_str());
  return 0;
}
