// tarvisk: prints images with the Tarvisk library, exactly as a printer
// driver drives it, and shows what it printed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chart.h"
#include "command_line.h"
#include "help.h"
#include "image_io.h"
#include "job.h"
#include "names.h"
#include "output.h"
#include "page_fit.h"
#include "setup.h"
#include "tableinfo.h"

namespace {

using namespace cli;

// Exit codes (also in the help text).
constexpr int kExitOk = 0, kExitUsage = 1, kExitInput = 2, kExitConfig = 3, kExitPrint = 4, kExitOutput = 5;

// The demo's results are files: "-" names no directory there.
constexpr const char* kNoStandardOutput =
    "the results cannot go to standard output; give a directory (./- for one named '-')";

int Complain(int code, const std::string& message) {
  std::fprintf(stderr, "tarvisk: %s\n", message.c_str());
  return code;
}

// Reads a command's line against its options and answers --help and
// --version; returns -1 when the command goes on.
int ReadCommand(const std::vector<std::string>& args, const std::vector<KnownOption>& known, const char* help,
                CommandLine& line) {
  std::string error;
  if (!ReadCommandLine(args, known, line, error)) return Complain(kExitUsage, error);
  if (line.help) return std::printf("%s", help), kExitOk;
  if (line.version) return std::printf("%s\n", VersionText().c_str()), kExitOk;
  return -1;
}

// The options of a command that takes none but --help and --version.
const std::vector<KnownOption> kNoOptions;

// Takes --force out of args: whether the results of an earlier run may be
// replaced.
bool TakeForce(std::vector<std::string>& args) {
  const auto end = std::remove(args.begin(), args.end(), std::string("--force"));
  const bool force = end != args.end();
  args.erase(end, args.end());
  return force;
}

// Takes an option and its value out of args; nothing when it is not there
// (the last one counts when it is there several times).
std::optional<std::string> TakeValue(std::vector<std::string>& args, const std::string& name) {
  std::optional<std::string> value;
  for (size_t i = 0; i + 1 < args.size();) {
    if (args[i] == name) {
      value = args[i + 1];
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
    } else {
      ++i;
    }
  }
  return value;
}

// --pages N, N-M or N-: the pages of the input to print.
bool ParsePages(const std::string& text, LoadSettings& settings, std::string& error) {
  const size_t dash = text.find('-');
  auto first = ParseInteger("pages", text.substr(0, dash), 1, 1000000, error);
  if (!first) return false;
  settings.firstPage = int(*first);
  settings.lastPage = dash == std::string::npos ? settings.firstPage : 0;
  if (dash != std::string::npos && dash + 1 < text.size()) {
    auto last = ParseInteger("pages", text.substr(dash + 1), *first, 1000000, error);
    if (!last) return false;
    settings.lastPage = int(*last);
  }
  return true;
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

// The whole command line, for the report.
std::vector<std::string> gCommandLine;

// How print reports what it did: a summary in words on standard output
// (text), the report itself there (json), or nothing (--quiet).
enum class Summary { Text, Json, None };

// Prints one page into options.output: its files' names begin with prefix
// ("" for a single page, "page2-" for the second of several), and label
// says which page it is in the summary.  entry receives the page's part of
// the report, written the paths of the files it completes.
int PrintPage(const Image& source, Options options, const std::string& inputPath, const std::string& prefix,
              const std::string& label, Summary summary, nlohmann::json& entry, std::vector<std::string>& written) {
  const std::string shown = (inputPath == "-" ? "standard input" : inputPath) + label;  // in messages
  Image image = source;
  Configuration& c = options.setup.config;
  if (!options.inputFormatGiven) {
    if (image.kind == PixelKind::Cmyk) c.inputFormat = NX_INPUT_KCMY;
    else if (image.kind == PixelKind::Palette && options.fit.empty()) c.inputFormat = NX_INPUT_RGB_INDEX8;
  }
  PrintedInput input{inputPath, source.page, source.width, source.height, source.colorNote,
                     TakeFileResolution(source, options), PageFit{}};
  if (!options.fit.empty()) {
    double pageWidth, pageHeight;
    PageInches(options.fit, pageWidth, pageHeight);
    const auto tooLarge = [](double w, double h) { return w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels; };
    if (tooLarge(std::lround(pageWidth * c.inputXRes), std::lround(pageHeight * c.inputYRes)))
      return Complain(kExitUsage, "--fit " + options.fit + " at " + std::to_string(c.inputXRes) + " x " +
                                      std::to_string(c.inputYRes) + " dpi gives a page of more than " +
                                      std::to_string(kMaxImageSide) + " pixels in a direction or " +
                                      std::to_string(kMaxImagePixels / 1000000) + " million pixels in all");
    image = FitToPage(source, options.fit, c.inputXRes, c.inputYRes, input.fit);
  }
  std::string error;
  options.setup.progress = summary == Summary::Text && isatty(STDERR_FILENO);
  JobResult result;
  const std::string which = label.empty() ? "" : shown + ": ";  // which page failed, when there are several
  if (!RunJob(image, options.setup, result, error))
    return Complain(result.failedCall == "NxSetConfiguration" ? kExitConfig : kExitPrint, which + error);
  const bool streamed = options.output == "-";
  if (!(streamed ? WritePlaneStream(result, error) : WriteOutputs(result, options.output, prefix, input, entry, written, error)))
    return Complain(kExitOutput, which + error);
  if (summary != Summary::Text) return kExitOk;
  std::string size = std::to_string(source.width) + " x " + std::to_string(source.height) + " pixels";
  const PageFit& fit = input.fit;
  if (!options.fit.empty())
    size += ", fitted to " + options.fit + " as " + std::to_string(fit.pictureWidth) + " x " +
            std::to_string(fit.pictureHeight) + " pixels" + (fit.landscape ? " turned to landscape" : "") +
            " centred on a page of " + std::to_string(fit.pageWidth) + " x " + std::to_string(fit.pageHeight);
  FILE* say = streamed ? stderr : stdout;  // standard output carries the planes when streamed
  std::fprintf(say, "printed %s (%s at %d x %d dpi, %.2f x %.2f in): method %d, %s, %.2f s in the library\n", shown.c_str(),
              size.c_str(), c.inputXRes, c.inputYRes, double(fit.page == "none" ? image.width : fit.pictureWidth) / c.inputXRes,
              double(fit.page == "none" ? image.height : fit.pictureHeight) / c.inputYRes, result.halftoneMethod,
              Count(result.planes.size(), "dye", "dyes").c_str(), result.librarySeconds);
  if (!input.resolutionNote.empty()) std::fprintf(say, "  resolution: %s\n", input.resolutionNote.c_str());
  if (!input.colorNote.empty()) std::fprintf(say, "  colour: %s\n", input.colorNote.c_str());
  for (size_t d = 0; d < result.planes.size(); ++d) {
    const PlaneImage& p = result.planes[d];
    std::fprintf(say, "  dye %zu %-6s %d levels %4d x %-4d dpi  %-34s coverage %5.1f %%\n", d, DyeKindName(p.dye.kind),
                p.dye.levels, p.dye.xRes, p.dye.yRes, p.kernel.c_str(), 100 * p.coverage);
  }
  if (!streamed) std::printf("preview: %s/%spreview.png\n", options.output.c_str(), prefix.c_str());
  return kExitOk;
}

// Prints every page of an input into options.output, which is made ready
// first: before the printing, which may take long.  The files of a page
// begin with its number (page2-) when the input has several or some were
// chosen.  report.json, written last, covers them all; decodeSeconds is
// what reading the input took.  When a page fails, the files of the pages
// before it go too: a run leaves all of its results or none.
int PrintPages(const std::vector<Image>& pages, const Options& options, const std::string& inputPath, bool force,
               Summary summary, double decodeSeconds, bool chosen = false) {
  std::string error;
  const bool streamed = options.output == "-";  // the planes of every page on standard output, nothing else
  if (!streamed && !PrepareOutputDirectory(options.output, force, error)) return Complain(kExitOutput, error);
  const bool numbered = chosen || pages.size() > 1;
  nlohmann::json entries = nlohmann::json::array();
  std::vector<std::string> written;
  const auto failed = [&](int code) {
    for (const std::string& path : written) std::remove(path.c_str());
    return code;
  };
  double library = 0, preview = 0, write = 0;
  for (const Image& page : pages) {
    const std::string number = std::to_string(page.page);
    nlohmann::json entry;
    const int code = PrintPage(page, options, inputPath, numbered ? "page" + number + "-" : "",
                               numbered ? " page " + number : "", summary, entry, written);
    if (code != kExitOk) return failed(code);
    if (streamed) continue;
    library += entry["time"]["librarySeconds"].get<double>();
    preview += entry["time"]["previewSeconds"].get<double>();
    write += entry["time"]["writeSeconds"].get<double>();
    entries.push_back(std::move(entry));
  }
  if (streamed) return kExitOk;
  char library_version[12] = {0};
  NxVersion(library_version);
  const nlohmann::json report = {
      {"schemaVersion", kReportSchemaVersion},
      {"program", {{"name", "tarvisk"}, {"version", TARVISK_PROGRAM_VERSION}, {"library", library_version}}},
      {"commandLine", gCommandLine},
      {"input", {{"file", inputPath}, {"pages", pages.size()}}},
      {"pages", entries},
      {"time", {{"decodeSeconds", decodeSeconds}, {"librarySeconds", library}, {"previewSeconds", preview}, {"writeSeconds", write}}},
  };
  if (!WriteReport(options.output, report, error)) return failed(Complain(kExitOutput, error));
  if (summary == Summary::Json) std::fputs(ReportText(report).c_str(), stdout);
  if (summary == Summary::Text) std::printf("report: %s/report.json\n", options.output.c_str());
  return kExitOk;
}

int CommandPrint(const std::vector<std::string>& args) {
  CommandLine line;
  if (const int code = ReadCommand(args, PrintOptions(), kHelpPrint, line); code >= 0) return code;
  const bool force = TakeForce(line.options);
  const std::optional<std::string> pageRange = TakeValue(line.options, "--pages");
  const std::string reportAs = TakeValue(line.options, "--report").value_or("text");
  Options options;
  std::string error;
  if (!ParseOptions(line.options, options, error)) return Complain(kExitUsage, error);
  options.positional = line.positional;
  LoadSettings settings;  // documents render at the input resolution
  settings.renderXDpi = options.setup.config.inputXRes;
  settings.renderYDpi = options.setup.config.inputYRes;
  if (pageRange && !ParsePages(*pageRange, settings, error)) return Complain(kExitUsage, error);
  if (reportAs != "text" && reportAs != "json")
    return Complain(kExitUsage, "--report: unknown value '" + reportAs + "' (choose text or json)");
  const Summary summary = options.quiet ? Summary::None : reportAs == "json" ? Summary::Json : Summary::Text;
  if (options.positional.size() != 1) return Complain(kExitUsage, "print needs exactly one input image (see --help)");
  if (options.output.empty()) return Complain(kExitUsage, "print needs an output directory: -o DIR");
  if (options.output == "-" && summary == Summary::Json)
    return Complain(kExitUsage, "-o - streams the planes on standard output; --report json has no room there");
  const std::string& input = options.positional[0];
  std::vector<Image> pages;
  const auto started = std::chrono::steady_clock::now();
  if (!LoadPages(input, settings, pages, error)) return Complain(kExitInput, error);
  const double decodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return PrintPages(pages, options, input, force, summary, decodeSeconds, pageRange.has_value());
}

int CommandMemory(const std::vector<std::string>& args) {
  CommandLine line;
  if (const int code = ReadCommand(args, MemoryOptions(), kHelpMemory, line); code >= 0) return code;
  Options options;
  std::string error;
  if (!ParseOptions(line.options, options, error)) return Complain(kExitUsage, error);
  if (line.positional.size() > 1) return Complain(kExitUsage, "memory takes one WIDTH at most (see --help)");
  long width = 2550;
  if (!line.positional.empty()) {
    auto w = ParseArgument("WIDTH", line.positional[0], 0, 65535, error);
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
  CommandLine line;
  if (const int code = ReadCommand(args, kNoOptions, kHelpInfo, line); code >= 0) return code;
  if (!line.positional.empty()) return Complain(kExitUsage, "info takes no arguments (see --help)");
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
  // Every cell is made first, so that each column is as wide as its widest.
  const int media[] = {0, 2, 4, 11, 8, 7, 3, 9};  // one media code per selection column
  std::vector<std::vector<std::string>> rows = {{"product", "quality"}};
  for (int m : media) rows[0].push_back(MediaName(m));
  for (const NamedCode* p = kProducts; p->name; ++p) {
    if (p->row < 0) continue;
    for (int q = 0; q < 3; ++q) {
      std::vector<std::string> row = {(p->code < 10 ? " " : "") + std::to_string(p->code) + "  " + p->name,
                                      QualityName(q)};
      for (int m : media) {
        const Selection s = ReadSelection(p->code, m, q);
        row.push_back(s.method < 0 ? "-"
                                   : std::to_string(s.method) + "/" + std::to_string(s.colorTable) + "/" +
                                         std::to_string(s.blackTones) + "/" + std::to_string(s.colorTones));
      }
      rows.push_back(row);
    }
  }
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  for (const auto& row : rows) {
    std::string text = " ";
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "  " : " ") + row[i] + std::string(widths[i] - row[i].size(), ' ');
    text.erase(text.find_last_not_of(' ') + 1);
    std::printf("%s\n", text.c_str());
  }
  return kExitOk;
}

int CommandTable(const std::vector<std::string>& args) {
  CommandLine line;
  if (const int code = ReadCommand(args, kNoOptions, kHelpTable, line); code >= 0) return code;
  const std::vector<std::string>& words = line.positional;
  if (words.empty()) return std::printf("%s", kHelpTable), kExitUsage;
  std::string error;
  auto id = ParseArgument("NNN", words[0], 0, 65535, error);
  if (!id) return Complain(kExitUsage, error);
  std::vector<std::string> rest(words.begin() + 1, words.end());
  std::string text;
  if (!DescribeTable(uint16_t(*id), rest, text, error)) return Complain(kExitUsage, error);
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

int CommandChart(const std::vector<std::string>& all) {
  CommandLine line;
  if (const int code = ReadCommand(all, kNoOptions, kHelpChart, line); code >= 0) return code;
  const std::vector<std::string>& args = line.positional;
  if (args.empty()) return std::printf("%s", kHelpChart), kExitUsage;
  if (args.size() == 2 || args.size() > 3) return Complain(kExitUsage, "chart takes FILE.png, or FILE.png WIDTH HEIGHT (see --help)");
  std::string error;
  long width = 2400, height = 1800;
  if (args.size() == 3) {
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

int CommandDemo(const std::vector<std::string>& args) {
  static const std::vector<KnownOption> known = {{"out", true}, {"force", false}};
  CommandLine line;
  if (const int code = ReadCommand(args, known, kHelpDemo, line); code >= 0) return code;
  if (!line.positional.empty())
    return Complain(kExitUsage, "demo: unknown argument '" + line.positional[0] + "' (see --help)");
  const bool force = TakeForce(line.options);
  std::string out = "out/demo";
  for (size_t i = 0; i + 1 < line.options.size(); i += 2) out = line.options[i + 1];  // only --out is left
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
    const int code = PrintPages({chart}, options, out + "/chart.png", force, Summary::None, 0);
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
  if (args[0] == "--version") return std::printf("%s\n", VersionText().c_str()), kExitOk;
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
  gCommandLine.assign(argv, argv + argc);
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
