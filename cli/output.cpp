/*
 * Turns a finished job into files: the dye planes as PBM or PGM, a PNG simulation of the print,
 * and a JSON report. PrepareOutputDirectory finds and clears earlier results, WriteOutputs writes
 * one page and builds its report entry, and WriteReport stores the JSON it is handed. Old results
 * are known by name alone, so the name tests here must change together with PlaneFileName and the
 * fixed names WriteOutputs and WriteReport use. Failures return false with a message in error, and
 * files finished before the failure stay on disk.
 */
#include "output.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "names.h"
#include "output_file.h"
#include "preview.h"
#include "printer_profile.h"

namespace cli {

namespace {

// A kind outside 0..7 gives "X", so a plane of unknown kind still gets a usable file name.
const char* ShortKind(int32_t kind) {
  static const char* const names[] = {"K", "Klow", "C", "LC", "M", "LM", "Y", "Ylow"};
  return kind >= 0 && kind < 8 ? names[kind] : "X";
}

// The ink each dye kind prints with (K, C, M, Y, light C, light M).
int ModelInk(int32_t kind) {
  // The light inks come after the four full ones, so ink order differs from kind order: kind 3
  // (LC) is ink 4, while kind 4 (M) is ink 2. A result of -1 makes RenderPreview leave the plane
  // out.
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

// The index keeps two planes of the same kind apart, and the extension follows the same bitPlanes
// test as WritePlane. Index 1, kind 3 and two bit planes give "dye1-LC.pgm".
std::string PlaneFileName(size_t index, const PlaneImage& plane) {
  return "dye" + std::to_string(index) + "-" + ShortKind(plane.dye.kind) + (plane.bitPlanes == 1 ? ".pbm" : ".pgm");
}

}  // namespace

std::vector<uint8_t> RenderPreview(const JobResult& result, int inputXRes, int inputYRes, double dpi, int& width,
                                   int& height) {
  const Configuration& c = result.applied;
  // Each axis is divided by its own resolution, so unequal resolutions keep the page's
  // proportions: 2400 pixels at 300 are 8 inches, and so are 1200 at 150. Both resolutions must be
  // nonzero.
  const double inchesX = double(result.inputWidth) / inputXRes, inchesY = double(result.inputHeight) / inputYRes;
  width = std::max(1, int(std::lround(inchesX * dpi)));
  height = std::max(1, int(std::lround(inchesY * dpi)));
  std::vector<PreviewPlane> planes;
  for (const PlaneImage& plane : result.planes) {
    const int ink = ModelInk(plane.dye.kind);
    // The plane is held by address, not copied, so result.planes must stay unchanged until
    // ShadePreview returns.
    if (ink >= 0 && plane.rows > 0 && plane.dotsPerRow > 0) planes.push_back({&plane, ink});
  }
  // The print through the printer profile the colour tables were made for:
  // the one of the configuration's media.
  const int media = c.mediaType >= 0 && c.mediaType <= 18 ? kMedia[c.mediaType].row : 0;
  // For media the row field holds a column. A refused media (-1) falls back to column 0, as does a
  // code outside 0..18, so there is a profile to shade with in either case.
  const int column = media < 0 ? 0 : media;
  const tablegen::ProfilePrinter printer(tablegen::ClassOfColumn(column));
  return ShadePreview(planes, width, height, printer);
}

bool CreateOutputDirectory(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The test is on ec, not on the return value, because create_directories returns false without
  // an error when the directory already exists.
  if (!ec) return true;
  error = dir + ": cannot create the output directory (" + ec.message() + ")";
  return false;
}

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test comes first, since the subtraction would wrap round for a text shorter than the
  // ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// dyeN-KIND.pbm or dyeN-KIND.pgm, as PlaneFileName makes them.
bool IsPlaneName(const std::string& name) {
  if (name.compare(0, 3, "dye") != 0 || !(EndsWith(name, ".pbm") || EndsWith(name, ".pgm"))) return false;
  size_t i = 3;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  // Needs at least one digit, a dash, and at least one character before the extension.
  // "dye0-K.pbm" has 10 characters and i = 4, so 5 < 6 passes; "dye0-.pbm" fails with 5 < 5. The
  // kind letters themselves are not checked.
  return i > 3 && i + 1 < name.size() - 4 && name[i] == '-';
}

// The name less a page's "pageN-" before it.
std::string WithoutPage(const std::string& name) {
  if (name.compare(0, 4, "page") != 0) return name;
  size_t i = 4;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  // Without a digit or without the dash the name comes back whole. "page12-preview.png" stops at i
  // = 6 and gives "preview.png".
  return i > 4 && i < name.size() && name[i] == '-' ? name.substr(i + 1) : name;
}

bool IsResultName(const std::string& name, const std::vector<std::string>& extra) {
  // The extra names are compared with the full name, so "page2-chart.png" does not match an extra
  // "chart.png".
  const std::string file = WithoutPage(name);
  return IsPlaneName(file) || file == "preview.png" || file == "report.json" ||
         std::find(extra.begin(), extra.end(), name) != extra.end();
}

// A result, or what an interrupted run left under a result's temporary name.
bool IsOurs(const std::string& name, const std::vector<std::string>& extra) {
  if (IsResultName(name, extra)) return true;
  if (name.empty() || name[0] != '.') return false;
  // Undoes TemporaryPrefix: in ".preview.png.part-123-0" the marker is found at 12, and the 11
  // characters after the dot are "preview.png". What follows the marker is not checked.
  const size_t part = name.rfind(".part-");
  return part != std::string::npos && part > 1 && IsResultName(name.substr(1, part - 1), extra);
}

}  // namespace

bool PrepareOutputDirectory(const std::string& dir, bool force, std::string& error,
                            const std::vector<std::string>& extra) {
  if (!CreateOutputDirectory(dir, error)) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  // The whole directory is scanned before anything is removed, so a refusal or a read error leaves
  // its contents untouched.
  std::vector<fs::path> ours;
  std::string foreign;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // symlink_status describes the link itself; status would follow it and the link test below
    // could not succeed.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    // Refused even with force, which is only looked at after the scan.
    if (IsOurs(name, extra) && fs::is_symlink(status)) {
      error = it->path().string() + ": is a symbolic link, not followed nor removed";
      return false;
    }
    // A subdirectory bearing a result's name is not a regular file, so it counts as foreign.
    // Foreign entries are never removed; the first one is kept for the message.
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
    // remove returns false with ec clear when the file has already gone, which is as good as
    // removed.
    if (!fs::remove(path, ec) && ec) {
      error = path.string() + ": cannot remove (" + ec.message() + ")";
      return false;
    }
  }
  return true;
}

// One plane as PBM (two levels, a set bit is ink) or PGM (gray is light, so
// a viewer shows ink dark: value = maxval - level).
bool WritePlane(const PlaneImage& plane, const std::string& path, Placement placement, std::string& error) {
  // A single bit plane already has the packed layout PBM wants, so its bits go out directly with
  // rowBytes as the stride.
  if (plane.bitPlanes == 1)
    return WritePbm(path, plane.dotsPerRow, plane.rows, plane.bits[0].data(), plane.rowBytes, error, placement);
  // With 4 levels maxval is 3, and levels 0 to 7 become 3, 2, 1, 0, 0, 0, 0, 0. The lower bound of
  // 1 keeps maxval valid for PGM.
  const int maxval = std::max(1, plane.dye.levels - 1);
  uint8_t valueOf[8];  // a level beyond the top prints as the top
  for (int level = 0; level < 8; ++level) valueOf[level] = uint8_t(maxval - std::min(level, maxval));
  std::vector<uint8_t> values(size_t(plane.dotsPerRow) * plane.rows);
  for (int r = 0; r < plane.rows; ++r) {
    uint8_t* row = values.data() + size_t(r) * plane.dotsPerRow;
    // The output row first receives the levels and is then turned to gray in place. Levels index
    // valueOf, so they must lie in 0..7.
    RowLevels(plane, r, row);
    for (int x = 0; x < plane.dotsPerRow; ++x) row[x] = valueOf[row[x]];
  }
  return WritePgm(path, plane.dotsPerRow, plane.rows, maxval, values.data(), error, placement);
}

bool WritePlaneStream(const JobResult& result, std::string& error) {
  for (const PlaneImage& plane : result.planes)
    if (!WritePlane(plane, "standard output", Placement::Stream, error)) return false;
  return true;
}

bool WriteOutputs(const JobResult& result, const std::string& dir, const std::string& prefix, const PrintedInput& input,
                  nlohmann::json& entry, std::vector<std::string>& written, std::string& error) {
  using Clock = std::chrono::steady_clock;
  // A steady clock is used, so setting the system time during a run cannot distort the durations.
  const auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  if (!CreateOutputDirectory(dir, error)) return false;
  const auto writeStarted = Clock::now();
  nlohmann::json planes = nlohmann::json::array();
  for (size_t d = 0; d < result.planes.size(); ++d) {
    const PlaneImage& plane = result.planes[d];
    // The position in result.planes numbers the file and is also the report's "dye" value, which
    // ties the two together.
    const std::string file = prefix + PlaneFileName(d, plane), path = dir + "/" + file;
    if (!WritePlane(plane, path, Placement::Replace, error)) return false;
    written.push_back(path);
    planes.push_back({{"dye", d},
                      {"kind", DyeKindName(plane.dye.kind)},
                      {"kernel", plane.kernel},
                      {"levels", plane.dye.levels},
                      {"width", plane.dotsPerRow},
                      {"height", plane.rows},
                      {"coverage", std::round(plane.coverage * 1e5) / 1e5},
                      {"file", file}});
  }
  // Covers the planes only; the PNG's time is added below, and rendering the preview is counted
  // apart.
  double writeSeconds = seconds(writeStarted, Clock::now());

  const Configuration& c = result.applied;
  const double pageWidthInches = double(result.inputWidth) / c.inputXRes;
  // Pages up to 8 inches wide get 150 dpi; wider ones are held to about 1200 pixels across, so 12
  // inches gives 100 dpi. The floor of 0.01 guards the division against a zero width.
  const double dpi = std::min(150.0, 1200.0 / std::max(pageWidthInches, 0.01));
  int pw = 0, ph = 0;
  const auto previewStarted = Clock::now();
  const std::vector<uint8_t> preview = RenderPreview(result, c.inputXRes, c.inputYRes, dpi, pw, ph);
  const auto previewWritten = Clock::now();
  if (!WritePng(dir + "/" + prefix + "preview.png", pw, ph, 3, preview.data(), error, Placement::Replace, dpi))
    return false;
  written.push_back(dir + "/" + prefix + "preview.png");
  writeSeconds += seconds(previewWritten, Clock::now());

  nlohmann::json dyes = nlohmann::json::array();
  for (const DyeDescriptor& dye : result.appliedDyes)
    dyes.push_back({{"kind", DyeKindName(dye.kind)},
                    {"levels", dye.levels},
                    {"xRes", dye.xRes},
                    {"yRes", dye.yRes},
                    {"dyeCalibration", dye.dyeCalibration}});
  const PageFit& fit = input.fit;
  // The JSON library makes an object of a brace list only when each element is a pair starting
  // with a string, so the two numbers of "inches" become an array.
  nlohmann::json printed = {{"fit", fit.page},
                            {"width", result.inputWidth},
                            {"height", result.inputHeight},
                            {"inches", {double(result.inputWidth) / c.inputXRes, double(result.inputHeight) / c.inputYRes}}};
  // The "picture" key exists only for a fitted page, and the two notes below only when not empty,
  // so readers of the report must treat them as optional.
  if (fit.page != "none")
    printed["picture"] = {{"width", fit.pictureWidth},
                          {"height", fit.pictureHeight},
                          {"left", fit.left},
                          {"top", fit.top},
                          {"orientation", fit.landscape ? "landscape" : "portrait"}};
  nlohmann::json source = {{"file", input.path}, {"page", input.page}, {"width", input.width}, {"height", input.height}};
  if (!input.colorNote.empty()) source["colour"] = input.colorNote;
  if (!input.resolutionNote.empty()) source["resolution"] = input.resolutionNote;
  // Assigned only after all files are written, so on failure the caller's entry is left as it was.
  entry = {
      {"page", input.page},
      {"input", source},
      {"printed", printed},
      {"configuration",
       {{"product", {{"code", c.productType}, {"name", ProductName(c.productType)}}},
        {"media", {{"code", c.mediaType}, {"name", MediaName(c.mediaType)}}},
        {"quality", {{"code", c.printQuality}, {"name", QualityName(c.printQuality)}}},
        {"halftoning", HalftoningName(c.halftoning)},
        {"inputFormat", InputFormatName(c.inputFormat)},
        {"inputResolution", {c.inputXRes, c.inputYRes}},
        {"maxInputWidth", c.maxInputWidth},
        {"intensity", c.intensity},
        {"colorTemperature", c.colorTemperature},
        {"tone", c.tone},
        {"saturation", c.saturation},
        {"gainStep", c.gainStep},
        {"grayscale", bool(c.grayscale)},
        {"forceGrayPlain", c.forceGrayPlain},
        {"dyes", dyes}}},
      {"halftoneMethod", result.halftoneMethod},
      {"memoryBytes", result.memoryBytes},
      {"planes", planes},
      {"preview", {{"file", prefix + "preview.png"}, {"width", pw}, {"height", ph}, {"dpi", dpi}}},
      {"time",
       {{"librarySeconds", result.librarySeconds},
        {"jobSeconds", result.totalSeconds},
        {"previewSeconds", seconds(previewStarted, previewWritten)},
        {"writeSeconds", writeSeconds}}},
  };
  return true;
}

std::string ReportText(const nlohmann::json& report) {
  // With its default handler dump throws on invalid UTF-8, and an odd file name would cost the
  // whole report.
  return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool WriteReport(const std::string& dir, const nlohmann::json& report, std::string& error) {
  OutputFile file(dir + "/report.json", Placement::Replace);
  // The result of Write can be ignored: OutputFile remembers the first failure and Finish reports
  // it.
  file.Write(ReportText(report));
  return file.Finish(error);
}

}  // namespace cli
