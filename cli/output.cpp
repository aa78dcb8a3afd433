#include "output.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "names.h"
#include "output_file.h"
#include "preview.h"
#include "printer_profile.h"

namespace cli {

namespace {

const char* ShortKind(int32_t kind) {
  static const char* const names[] = {"K", "Klow", "C", "LC", "M", "LM", "Y", "Ylow"};
  return kind >= 0 && kind < 8 ? names[kind] : "X";
}

// The ink each dye kind prints with (K, C, M, Y, light C, light M).
int ModelInk(int32_t kind) {
  switch (kind) {
    case 0: case 1: return 0;
    case 2: return 1;
    case 3: return 4;
    case 4: return 2;
    case 5: return 5;
    case 6: case 7: return 3;
    default: return -1;
  }
}

std::string PlaneFileName(size_t index, const PlaneImage& plane) {
  return "dye" + std::to_string(index) + "-" + ShortKind(plane.dye.kind) + (plane.bitPlanes == 1 ? ".pbm" : ".pgm");
}

int LevelAt(const PlaneImage& plane, int row, int x) {
  int level = 0;
  for (int b = 0; b < plane.bitPlanes; ++b)
    level |= ((plane.bits[b][size_t(row) * plane.rowBytes + x / 8] >> (7 - x % 8)) & 1) << b;
  return level;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::vector<uint8_t> RenderPreview(const JobResult& result, int inputXRes, int inputYRes, double dpi, int& width,
                                   int& height) {
  const Configuration& c = result.applied;
  const double inchesX = double(result.inputWidth) / inputXRes, inchesY = double(result.inputHeight) / inputYRes;
  width = std::max(1, int(std::lround(inchesX * dpi)));
  height = std::max(1, int(std::lround(inchesY * dpi)));
  std::vector<PreviewPlane> planes;
  for (const PlaneImage& plane : result.planes) {
    const int ink = ModelInk(plane.dye.kind);
    if (ink >= 0 && plane.rows > 0 && plane.dotsPerRow > 0) planes.push_back({&plane, ink});
  }
  // The print through the printer profile the colour tables were made for:
  // the one of the configuration's media.
  const int media = c.mediaType >= 0 && c.mediaType <= 18 ? kMedia[c.mediaType].row : 0;
  const int column = media < 0 ? 0 : media;
  const tablegen::ProfilePrinter printer(tablegen::ClassOfColumn(column));
  return ShadePreview(planes, width, height, printer);
}

bool CreateOutputDirectory(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec) return true;
  error = dir + ": cannot create the output directory (" + ec.message() + ")";
  return false;
}

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// dyeN-KIND.pbm or dyeN-KIND.pgm, as PlaneFileName makes them.
bool IsPlaneName(const std::string& name) {
  if (name.compare(0, 3, "dye") != 0 || !(EndsWith(name, ".pbm") || EndsWith(name, ".pgm"))) return false;
  size_t i = 3;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  return i > 3 && i + 1 < name.size() - 4 && name[i] == '-';
}

bool IsResultName(const std::string& name, const std::vector<std::string>& extra) {
  return IsPlaneName(name) || name == "preview.png" || name == "report.json" ||
         std::find(extra.begin(), extra.end(), name) != extra.end();
}

// A result, or what an interrupted run left under a result's temporary name.
bool IsOurs(const std::string& name, const std::vector<std::string>& extra) {
  if (IsResultName(name, extra)) return true;
  if (name.empty() || name[0] != '.') return false;
  const size_t part = name.rfind(".part-");
  return part != std::string::npos && part > 1 && IsResultName(name.substr(1, part - 1), extra);
}

}  // namespace

bool PrepareOutputDirectory(const std::string& dir, bool force, std::string& error,
                            const std::vector<std::string>& extra) {
  if (!CreateOutputDirectory(dir, error)) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> ours;
  std::string foreign;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (IsOurs(name, extra) && fs::is_symlink(status)) {
      error = it->path().string() + ": is a symbolic link, not followed nor removed";
      return false;
    }
    if (IsOurs(name, extra) && fs::is_regular_file(status)) ours.push_back(it->path());
    else if (foreign.empty()) foreign = name;
  }
  if (ec) {
    error = dir + ": cannot read the output directory (" + ec.message() + ")";
    return false;
  }
  if (ours.empty() && foreign.empty()) return true;
  if (!force) {
    error = dir + ": the output directory is not empty (it holds '" + (ours.empty() ? foreign : ours[0].filename().string()) +
            "'); give an empty one, or --force to replace the results written there before";
    return false;
  }
  for (const fs::path& path : ours) {
    if (!fs::remove(path, ec) && ec) {
      error = path.string() + ": cannot remove (" + ec.message() + ")";
      return false;
    }
  }
  return true;
}

bool WriteOutputs(const JobResult& result, const std::string& dir, const PrintedInput& input, std::string& error) {
  if (!CreateOutputDirectory(dir, error)) return false;
  std::vector<std::string> files;
  for (size_t d = 0; d < result.planes.size(); ++d) {
    const PlaneImage& plane = result.planes[d];
    const std::string path = dir + "/" + PlaneFileName(d, plane);
    bool ok;
    if (plane.bitPlanes == 1) {
      ok = WritePbm(path, plane.dotsPerRow, plane.rows, plane.bits[0].data(), plane.rowBytes, error, Placement::Replace);
    } else {
      // Gray is light, so a viewer shows ink dark: value = maxval - level.
      const int maxval = std::max(1, plane.dye.levels - 1);
      std::vector<uint8_t> values(size_t(plane.dotsPerRow) * plane.rows);
      for (int r = 0; r < plane.rows; ++r)
        for (int x = 0; x < plane.dotsPerRow; ++x)
          values[size_t(r) * plane.dotsPerRow + x] = uint8_t(maxval - std::min(LevelAt(plane, r, x), maxval));
      ok = WritePgm(path, plane.dotsPerRow, plane.rows, maxval, values.data(), error, Placement::Replace);
    }
    if (!ok) return false;
    files.push_back(PlaneFileName(d, plane));
  }

  const Configuration& c = result.applied;
  const double pageWidthInches = double(result.inputWidth) / c.inputXRes;
  const double dpi = std::min(150.0, 1200.0 / std::max(pageWidthInches, 0.01));
  int pw = 0, ph = 0;
  const std::vector<uint8_t> preview = RenderPreview(result, c.inputXRes, c.inputYRes, dpi, pw, ph);
  if (!WritePng(dir + "/preview.png", pw, ph, 3, preview.data(), error, Placement::Replace)) return false;

  std::ostringstream json;
  json << "{\n";
  json << "  \"input\": {\"file\": \"" << Escape(input.path) << "\", \"width\": " << input.width
       << ", \"height\": " << input.height << "},\n";
  char inches[64];
  std::snprintf(inches, sizeof inches, "[%.3f, %.3f]", double(result.inputWidth) / c.inputXRes,
                double(result.inputHeight) / c.inputYRes);
  json << "  \"printed\": {\"fit\": \"" << Escape(input.fit) << "\", \"width\": " << result.inputWidth
       << ", \"height\": " << result.inputHeight << ", \"inches\": " << inches << "},\n";
  json << "  \"configuration\": {\n";
  json << "    \"product\": {\"code\": " << c.productType << ", \"name\": \"" << Escape(ProductName(c.productType)) << "\"},\n";
  json << "    \"media\": {\"code\": " << c.mediaType << ", \"name\": \"" << Escape(MediaName(c.mediaType)) << "\"},\n";
  json << "    \"quality\": {\"code\": " << c.printQuality << ", \"name\": \"" << QualityName(c.printQuality) << "\"},\n";
  json << "    \"halftoning\": \"" << HalftoningName(c.halftoning) << "\",\n";
  json << "    \"inputFormat\": \"" << InputFormatName(c.inputFormat) << "\",\n";
  json << "    \"inputResolution\": [" << c.inputXRes << ", " << c.inputYRes << "],\n";
  json << "    \"maxInputWidth\": " << c.maxInputWidth << ",\n";
  json << "    \"intensity\": " << c.intensity << ", \"colorTemperature\": " << c.colorTemperature
       << ", \"tone\": " << c.tone << ", \"saturation\": " << c.saturation << ", \"gainStep\": " << c.gainStep << ",\n";
  json << "    \"grayscale\": " << (c.grayscale ? "true" : "false") << ", \"forceGrayPlain\": " << c.forceGrayPlain << ",\n";
  json << "    \"dyes\": [";
  for (size_t d = 0; d < result.appliedDyes.size(); ++d) {
    const DyeDescriptor& dye = result.appliedDyes[d];
    json << (d ? ", " : "") << "{\"kind\": \"" << DyeKindName(dye.kind) << "\", \"levels\": " << dye.levels
         << ", \"xRes\": " << dye.xRes << ", \"yRes\": " << dye.yRes << ", \"dyeCalibration\": " << dye.dyeCalibration << "}";
  }
  json << "]\n  },\n";
  json << "  \"halftoneMethod\": " << result.halftoneMethod << ",\n";
  json << "  \"memoryBytes\": " << result.memoryBytes << ",\n";
  json << "  \"planes\": [\n";
  for (size_t d = 0; d < result.planes.size(); ++d) {
    const PlaneImage& plane = result.planes[d];
    char coverage[32];
    std::snprintf(coverage, sizeof coverage, "%.5f", plane.coverage);
    json << "    {\"dye\": " << d << ", \"kind\": \"" << DyeKindName(plane.dye.kind) << "\", \"kernel\": \""
         << plane.kernel << "\", \"levels\": " << plane.dye.levels << ", \"width\": " << plane.dotsPerRow
         << ", \"height\": " << plane.rows << ", \"coverage\": " << coverage << ", \"file\": \"" << files[d] << "\"}"
         << (d + 1 < result.planes.size() ? "," : "") << "\n";
  }
  json << "  ],\n";
  char times[128];
  std::snprintf(times, sizeof times, "{\"librarySeconds\": %.4f, \"totalSeconds\": %.4f}", result.librarySeconds,
                result.totalSeconds);
  json << "  \"time\": " << times << ",\n";
  json << "  \"preview\": {\"file\": \"preview.png\", \"width\": " << pw << ", \"height\": " << ph << "}\n";
  json << "}\n";
  OutputFile report(dir + "/report.json", Placement::Replace);
  report.Write(json.str());
  return report.Finish(error);
}

}  // namespace cli
