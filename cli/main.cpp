// tarvisk: prints images with the Tarvisk library, exactly as a printer
// driver drives it, and shows what it printed.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "chart.h"
#include "help.h"
#include "image_io.h"
#include "job.h"
#include "names.h"
#include "output.h"
#include "setup.h"
#include "tableinfo.h"

namespace {

using namespace cli;

// --fit leaves this margin, in inches, on every side of the page.
constexpr double kPageMargin = 0.25;

// Exit codes (also in the help text).
constexpr int kExitOk = 0, kExitUsage = 1, kExitInput = 2, kExitConfig = 3, kExitPrint = 4, kExitOutput = 5;

// "-" names no directory: the planes, preview and report are files.
constexpr const char* kNoStandardOutput =
    "the results cannot go to standard output; give a directory (./- for one named '-')";

int Complain(int code, const std::string& message) {
  std::fprintf(stderr, "tarvisk: %s\n", message.c_str());
  return code;
}

bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// Bilinear resampling to a new size.
Image Resize(const Image& in, int width, int height) {
  Image out = in;
  out.width = width;
  out.height = height;
  out.pixels.assign(size_t(width) * height * in.channels, 0);
  if (in.kind == PixelKind::Palette) {  // indices cannot be blended: nearest
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        out.pixels[size_t(y) * width + x] =
            in.pixels[size_t(std::min(in.height - 1, y * in.height / height)) * in.width + std::min(in.width - 1, x * in.width / width)];
    return out;
  }
  for (int y = 0; y < height; ++y) {
    const double sy = std::max(0.0, (y + 0.5) * in.height / height - 0.5);
    const int y0 = std::min(in.height - 1, int(sy)), y1 = std::min(in.height - 1, y0 + 1);
    const double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = std::max(0.0, (x + 0.5) * in.width / width - 0.5);
      const int x0 = std::min(in.width - 1, int(sx)), x1 = std::min(in.width - 1, x0 + 1);
      const double fx = sx - x0;
      for (int c = 0; c < in.channels; ++c) {
        auto at = [&](int xx, int yy) { return double(in.pixels[(size_t(yy) * in.width + xx) * in.channels + c]); };
        const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        out.pixels[(size_t(y) * width + x) * in.channels + c] = uint8_t(std::lround(v));
      }
    }
  }
  return out;
}

// Takes --force out of args: whether the results of an earlier run may be
// replaced.
bool TakeForce(std::vector<std::string>& args) {
  const auto end = std::remove(args.begin(), args.end(), std::string("--force"));
  const bool force = end != args.end();
  args.erase(end, args.end());
  return force;
}

// Without --input-resolution, the resolution the file states, when every dye
// prints a whole number of dots per input pixel from it; otherwise the
// default stays.  Returns what the summary says about it ("" for nothing).
std::string TakeFileResolution(const Image& image, Options& options) {
  if (options.inputResolutionGiven || image.fileXDpi <= 0 || image.fileYDpi <= 0) return "";
  Configuration& c = options.setup.config;
  const std::string stated = std::to_string(image.fileXDpi) + " x " + std::to_string(image.fileYDpi) + " dpi";
  const std::string kept = ": taken as " + std::to_string(c.inputXRes) + " x " + std::to_string(c.inputYRes) + " dpi";
  for (const DyeDescriptor& dye : options.setup.dyes)
    if (dye.xRes % image.fileXDpi != 0 || dye.yRes % image.fileYDpi != 0)
      return "the file states " + stated + ", which the dyes cannot print from" + kept;
  // The library has the last word: it may print the dyes from that
  // resolution or not (a pixel printed 3 or 6 times across, for one).
  Configuration trial = c;
  trial.dyes = options.setup.dyes.data();
  trial.dyeCount = uint16_t(options.setup.dyes.size());
  trial.inputXRes = uint16_t(image.fileXDpi);
  trial.inputYRes = uint16_t(image.fileYDpi);
  NxRefusal why{};
  if (NxExplainConfiguration(&trial, &why) != 0)
    return "the file states " + stated + ", which the library does not print from (" + why.rule + ")" + kept;
  c.inputXRes = trial.inputXRes;
  c.inputYRes = trial.inputYRes;
  return "the file's resolution, " + stated;
}

int PrintImage(const Image& source, Options& options, const std::string& inputPath, bool force) {
  const std::string shown = inputPath == "-" ? "standard input" : inputPath;  // in messages
  Image image = source;
  Configuration& c = options.setup.config;
  if (!options.inputFormatGiven) {
    if (image.kind == PixelKind::Cmyk) c.inputFormat = NX_INPUT_KCMY;
    else if (image.kind == PixelKind::Palette) c.inputFormat = NX_INPUT_RGB_INDEX8;
  }
  const std::string resolutionNote = TakeFileResolution(source, options);
  if (!options.fit.empty()) {
    // The page in inches, and the largest size that fits both ways inside
    // its printable area at the image's aspect ratio.
    const bool letter = options.fit == "letter";
    const double pageWidth = letter ? 8.5 : 210 / 25.4, pageHeight = letter ? 11 : 297 / 25.4;
    const double areaWidth = pageWidth - 2 * kPageMargin, areaHeight = pageHeight - 2 * kPageMargin;
    const auto tooLarge = [](double w, double h) { return w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels; };
    if (tooLarge(std::lround(pageWidth * c.inputXRes), std::lround(pageHeight * c.inputYRes)))
      return Complain(kExitUsage, "--fit " + options.fit + " at " + std::to_string(c.inputXRes) + " x " +
                                      std::to_string(c.inputYRes) + " dpi gives a page of more than " +
                                      std::to_string(kMaxImageSide) + " pixels in a direction or " +
                                      std::to_string(kMaxImagePixels / 1000000) + " million pixels in all");
    const double inchesPerPixel = std::min(areaWidth / image.width, areaHeight / image.height);
    // Rounding never takes a side past the printable area.
    const auto side = [&](int pixels, double area, int res) {
      return int(std::clamp<double>(std::lround(pixels * inchesPerPixel * res), 1, std::floor(area * res)));
    };
    image = Resize(image, side(image.width, areaWidth, c.inputXRes), side(image.height, areaHeight, c.inputYRes));
  }
  std::string error;
  // Before the printing, which may take long: where the results go.
  if (!PrepareOutputDirectory(options.output, force, error)) return Complain(kExitOutput, error);
  options.setup.progress = !options.quiet && isatty(STDERR_FILENO);
  JobResult result;
  if (!RunJob(image, options.setup, result, error))
    return Complain(result.failedCall == "NxSetConfiguration" ? kExitConfig : kExitPrint, error);
  const PrintedInput input{inputPath, source.width, source.height, options.fit.empty() ? "none" : options.fit};
  if (!WriteOutputs(result, options.output, input, error)) return Complain(kExitOutput, error);
  if (!options.quiet) {
    std::string size = std::to_string(source.width) + " x " + std::to_string(source.height) + " pixels";
    if (!options.fit.empty())
      size += ", fitted to " + options.fit + " as " + std::to_string(image.width) + " x " +
              std::to_string(image.height) + " pixels";
    std::printf("printed %s (%s at %d x %d dpi, %.2f x %.2f in): method %d, %s, %.2f s in the library\n", shown.c_str(),
                size.c_str(), c.inputXRes, c.inputYRes, double(image.width) / c.inputXRes,
                double(image.height) / c.inputYRes, result.halftoneMethod,
                Count(result.planes.size(), "dye", "dyes").c_str(), result.librarySeconds);
    if (!resolutionNote.empty()) std::printf("  resolution: %s\n", resolutionNote.c_str());
    for (size_t d = 0; d < result.planes.size(); ++d) {
      const PlaneImage& p = result.planes[d];
      std::printf("  dye %zu %-6s %d levels %4d x %-4d dpi  %-34s coverage %5.1f %%\n", d, DyeKindName(p.dye.kind),
                  p.dye.levels, p.dye.xRes, p.dye.yRes, p.kernel.c_str(), 100 * p.coverage);
    }
    std::printf("preview: %s/preview.png  report: %s/report.json\n", options.output.c_str(), options.output.c_str());
  }
  return kExitOk;
}

int CommandPrint(std::vector<std::string> args) {
  if (WantsHelp(args)) return std::printf("%s", kHelpPrint), kExitOk;
  const bool force = TakeForce(args);
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) return Complain(kExitUsage, error);
  if (options.positional.size() != 1) return Complain(kExitUsage, "print needs exactly one input image (see --help)");
  if (options.output.empty()) return Complain(kExitUsage, "print needs an output directory: -o DIR");
  if (options.output == "-") return Complain(kExitUsage, "-o -: " + std::string(kNoStandardOutput));
  Image image;
  const std::string& input = options.positional[0];
  if (!LoadImage(input, image, error)) return Complain(kExitInput, error);
  return PrintImage(image, options, input, force);
}

int CommandMemory(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::printf("%s", kHelpMemory), kExitOk;
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) return Complain(kExitUsage, error);
  long width = 2550;
  if (!options.positional.empty()) {
    auto w = ParseArgument("WIDTH", options.positional[0], 0, 65535, error);
    if (!w) return Complain(kExitUsage, error);
    width = *w;
  }
  Configuration c = options.setup.config;
  c.dyes = options.setup.dyes.data();
  c.dyeCount = uint16_t(options.setup.dyes.size());
  c.maxInputWidth = uint16_t(width);
  uint32_t bytes = 0;
  const int32_t status = NxMemoryReq(&bytes, &c);
  if (status != 0) {
    const std::string why = ExplainRefusal(c);
    return Complain(kExitConfig, "the configuration is refused" + (why.empty() ? "" : ": " + why));
  }
  std::printf("%u bytes for rows of %ld pixels (%s, %s, %s, %s)\n", bytes, width,
              ProductName(c.productType).c_str(), MediaName(c.mediaType).c_str(), QualityName(c.printQuality),
              Count(options.setup.dyes.size(), "dye", "dyes").c_str());
  return kExitOk;
}

int CommandInfo(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return std::printf("%s", kHelpInfo), kExitOk;
  std::printf("Products (code, name, selection row):\n");
  for (const NamedCode* p = kProducts; p->name; ++p)
    std::printf("  %2d  %-16s %s\n", p->code, *p->name ? p->name : "(no name)",
                p->row < 0 ? "not supported" : ("row " + std::to_string(p->row)).c_str());
  std::printf("\nMedia (code, name, selection column):\n");
  for (const NamedCode* m = kMedia; m->name; ++m)
    std::printf("  %2d  %-14s %s\n", m->code, *m->name ? m->name : "(no name)",
                m->row < 0 ? "not supported" : ("column " + std::to_string(m->row)).c_str());
  std::printf("\nQualities: 0 Best, 1 Normal, 2 Draft (3 is taken as Draft)\n");
  std::printf("\nHalftone methods: 0 Bayer matrix, 1 tone-table error diffusion, 4 dot-spacing error diffusion,\n"
              "5 joint error diffusion, 6 joint error diffusion with spaced black, 7 40x40 matrix (Pattern on Bresk),\n"
              "8 clustered gray matrix (force gray on Plain)\n");
  std::printf("\nWhat each supported combination selects (method/colour table/black tones/colour tones):\n");
  const int media[] = {0, 2, 4, 11, 8, 7, 3, 9};  // one media code per selection column
  std::printf("  %-16s %-7s", "product", "quality");
  for (int m : media) std::printf(" %-13s", MediaName(m).c_str());
  std::printf("\n");
  for (const NamedCode* p = kProducts; p->name; ++p) {
    if (p->row < 0) continue;
    for (int q = 0; q < 3; ++q) {
      std::printf("  %-2d %-13s %-7s", p->code, *p->name ? p->name : "", QualityName(q));
      for (int m : media) {
        const Selection s = ReadSelection(p->code, m, q);
        if (s.method < 0) std::printf(" %-13s", "-");
        else std::printf(" %d/%d/%d/%-5d", s.method, s.colorTable, s.blackTones, s.colorTones);
      }
      std::printf("\n");
    }
  }
  return kExitOk;
}

int CommandTable(const std::vector<std::string>& args) {
  if (WantsHelp(args) || args.empty()) return std::printf("%s", kHelpTable), args.empty() ? kExitUsage : kExitOk;
  std::string error;
  auto id = ParseArgument("NNN", args[0], 0, 65535, error);
  if (!id) return Complain(kExitUsage, error);
  std::vector<std::string> rest(args.begin() + 1, args.end());
  std::string text;
  if (!DescribeTable(uint16_t(*id), rest, text, error)) return Complain(kExitUsage, error);
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

int CommandChart(const std::vector<std::string>& args) {
  if (WantsHelp(args) || args.empty()) return std::printf("%s", kHelpChart), args.empty() ? kExitUsage : kExitOk;
  std::string error;
  long width = 2400, height = 1800;
  if (args.size() >= 3) {
    auto w = ParseArgument("WIDTH", args[1], 64, 16000, error);
    auto h = w ? ParseArgument("HEIGHT", args[2], 64, 16000, error) : std::nullopt;
    if (!w || !h) return Complain(kExitUsage, error);
    width = *w, height = *h;
  }
  const Image chart = MakeChart(int(width), int(height));
  if (!WritePng(args[0], chart.width, chart.height, 3, chart.pixels.data(), error)) return Complain(kExitOutput, error);
  std::printf("wrote %s (%ld x %ld)\n", args[0].c_str(), width, height);
  return kExitOk;
}

int CommandDemo(std::vector<std::string> args) {
  if (WantsHelp(args)) return std::printf("%s", kHelpDemo), kExitOk;
  const bool force = TakeForce(args);
  std::string out = "out/demo";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--out") return Complain(kExitUsage, "demo: unknown argument '" + args[i] + "' (see --help)");
    if (i + 1 == args.size()) return Complain(kExitUsage, "--out needs a value");
    out = args[++i];
  }
  if (out == "-") return Complain(kExitUsage, "--out -: " + std::string(kNoStandardOutput));
  std::string error;
  if (!PrepareOutputDirectory(out, force, error, {"chart.png"})) return Complain(kExitOutput, error);
  const Image chart = MakeChart(2400, 1800);  // 8 x 6 inches at 300 dpi
  if (!WritePng(out + "/chart.png", chart.width, chart.height, 3, chart.pixels.data(), error, Placement::Replace))
    return Complain(kExitOutput, error);
  struct Demo {
    const char* name;
    std::vector<std::string> options;
  };
  const Demo demos[] = {
      {"plain-normal", {"--product", "8", "--media", "plain", "--quality", "normal"}},
      {"glossy-best", {"--product", "8", "--media", "glossy", "--quality", "best"}},
      {"plain-draft", {"--product", "7", "--media", "plain", "--quality", "draft"}},
      {"six-dyes", {"--product", "12", "--media", "plain", "--quality", "normal"}},
      {"split-resolution", {"--product", "20", "--media", "plain", "--quality", "normal"}},
  };
  int failures = 0;
  for (const Demo& demo : demos) {
    Options options;
    std::vector<std::string> argv = demo.options;
    argv.push_back("-o");
    argv.push_back(out + "/" + demo.name);
    argv.push_back("--quiet");
    if (!ParseOptions(argv, options, error)) return Complain(kExitUsage, error);
    std::printf("%-17s ", demo.name);
    std::fflush(stdout);
    const int code = PrintImage(chart, options, out + "/chart.png", force);
    if (code != kExitOk) {
      ++failures;
      continue;
    }
    std::printf("-> %s/%s/preview.png\n", out.c_str(), demo.name);
  }
  std::printf("The previews simulate the printed chart; open them to look at the prints.\n");
  return failures ? kExitPrint : kExitOk;
}

int Run(std::vector<std::string> args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    if (args.size() >= 2) args = {args[1], "--help"};
    else return std::printf("%s", kHelpMain), args.empty() ? kExitUsage : kExitOk;
  }
  if (args[0] == "--version") {
    char version[12];
    NxVersion(version);
    std::printf("tarvisk, library %s\n", version);
    return kExitOk;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "print") return CommandPrint(args);
  if (command == "info") return CommandInfo(args);
  if (command == "memory") return CommandMemory(args);
  if (command == "table") return CommandTable(args);
  if (command == "chart") return CommandChart(args);
  if (command == "demo") return CommandDemo(args);
  return Complain(kExitUsage, "unknown command '" + command + "' (print, info, memory, table, chart, demo; see --help)");
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Run(std::vector<std::string>(argv + 1, argv + argc));
  // What the command printed is a result too: a full disk or a closed pipe
  // behind standard output is an output error.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int why = errno ? errno : EIO;
    Complain(kExitOutput, std::string("standard output: cannot write (") + std::strerror(why) + ")");
    return code == kExitOk ? kExitOutput : code;
  }
  return code;
}
