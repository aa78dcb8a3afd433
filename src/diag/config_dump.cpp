// The configuration dump: every applied configuration, one labelled line per
// field, appended to the dump file.
#include "core/world.h"
#include "diag/diag_io.h"
#include "diag/diagnostics.h"

namespace tarvisk {

namespace {

// clang-format off
// A named code: the line written for one value of a field.
struct CodeLine {
  int32_t code;
  // A complete line with its own newline. In the dye table it is also a format that takes one
  // number.
  const char* text;
};

// Processor codes (the capability detection's codes).
constexpr CodeLine kProcessorLines[] = {
    {2, " System Architecture:         Intel 386\n"},
    {3, " System Architecture:         Intel 486\n"},
    {4, " System Architecture:         Intel Pentium\n"},
    {5, " System Architecture:         Intel Pentium MMX\n"},
};
// Code 7 (kCpuOther) has no entry above and ends up here, as does any other code outside 2 to 5.
constexpr const char* kProcessorOther = " System Architecture:         Invalid\n";

constexpr CodeLine kInputFormatLines[] = {
    {0, " Input Format:                RGB Chunky Row\n"},
    {1, " Input Format:                RGB 32\n"},
    {2, " Input Format:                RGB Index 8\n"},
    {3, " Input Format:                RGB 24\n"},
    {4, " Input Format:                BGR 24 \n"},
    {5, " Input Format:                KCMY\n"},
};
constexpr const char* kInputFormatOther = " Input Format:                not defined\n";

// Dye kinds; each line takes the dye's index.
constexpr CodeLine kDyeKindLines[] = {
    {0, "  Dye: %d                      K High\n"},
    {1, "  Dye: %d                     K Low\n"},
    {2, "  Dye: %d                     C High\n"},
    {3, "  Dye: %d                     C Low\n"},
    {4, "  Dye: %d                     M High\n"},
    {5, "  Dye: %d                     M Low\n"},
    {6, "  Dye: %d                     Y High\n"},
    {7, "  Dye: %d                     Y Low\n"},
};
// Goes through DumpLine as a format, like the entries above, so it needs the same single %d for
// the dye's index.
constexpr const char* kDyeKindOther = "  Dye: %d                     not defined\n";

// These are codes of the configuration's setting, not HalftoneMethod values: Scatter is 1 in both,
// but Pattern is 2 here while kMethodPattern is 0.
constexpr CodeLine kHalftoningLines[] = {
    {0, " Halftoning Setting:          Auto \n"},
    {1, " Halftoning Setting:          Scatter \n"},
    {2, " Halftoning Setting:          Pattern \n"},
};
constexpr const char* kHalftoningOther = " Halftoning Setting:          not defined \n";

constexpr CodeLine kMediaLines[] = {
    {0, " Media Type:                  Plain \n"},
    {1, " Media Type:                  Old Special \n"},
    {2, " Media Type:                  Wendal \n"},
    {3, " Media Type:                  Transparency \n"},
    {4, " Media Type:                  Glossy \n"},
    {5, " Media Type:                  Vessin \n"},
    {6, " Media Type:                  Ulmett \n"},
    {7, " Media Type:                  Tolvar \n"},
    {8, " Media Type:                  Kodak Media \n"},
    {9, " Media Type:                  Sarn Media \n"},
    {10, " Media Type:                  Ravik Media \n"},
    {11, " Media Type:                  Quelt Media \n"},
};
constexpr const char* kMediaOther = " Media Type:                  not defined\n";

// The codes have gaps: 14, 15, 19 and 20 have no entry and give the fallback line. Codes 21 and 22
// share one text, so the dump does not tell them apart. Code 12 is kSixDyeProduct.
constexpr CodeLine kProductLines[] = {
    {0, " Product Type:                Mono RZ \n"},
    {1, " Product Type:                Mono Lorvane \n"},
    {2, " Product Type:                Color Lorvane \n"},
    {3, " Product Type:                One Pen RZ \n"},
    {4, " Product Type:                Two Pen RZ \n"},
    {5, " Product Type:                Kelm \n"},
    {6, " Product Type:                One PC Jostrel \n"},
    {7, " Product Type:                Two PC Jostrel \n"},
    {8, " Product Type:                Ivrel \n"},
    {9, " Product Type:                Halvik \n"},
    {10, " Product Type:                Fennick \n"},
    {11, " Product Type:                Eskel \n"},
    {12, " Product Type:                Dovrin \n"},
    {13, " Product Type:                Gorvath \n"},
    {16, " Product Type:                Cadmor \n"},
    {17, " Product Type:                Cadmor Plus \n"},
    {18, " Product Type:                Bresk \n"},
    {21, " Product Type:                Arvel \n"},
    {22, " Product Type:                Arvel \n"},
};
constexpr const char* kProductOther = " Product Type:                not defined\n";

constexpr CodeLine kQualityLines[] = {
    {0, " Print Quality:               Best \n"},
    {1, " Print Quality:               Normal \n"},
    {2, " Print Quality:               Draft \n"},
};
constexpr const char* kQualityOther = " Print Quality:               not defined\n";

// Codes run from -2 to 2, so the table cannot be indexed by code, and CodeLine::code has to be
// signed.
constexpr CodeLine kIntensityLines[] = {
    {-2, " Intensity Slider:            Lightest \n"},
    {-1, " Intensity Slider:            Light \n"},
    {0, " Intensity Slider:            Middle \n"},
    {1, " Intensity Slider:            Dark \n"},
    {2, " Intensity Slider:            Darkest \n"},
};
constexpr const char* kIntensityOther = " Intensity Slider:            not defined \n";
// clang-format on

template <size_t N>
const char* LineFor(const CodeLine (&lines)[N], int32_t code, const char* other) {
  // Searches by value, not by position, so a table may have gaps, negative codes or any order.
  // Product code 16 finds the fifteenth entry; code 14 finds none and gets the fallback. If a code
  // were listed twice, the first entry would win.
  for (const CodeLine& line : lines)
    if (line.code == code) return line.text;
  return other;
}

// Formats a line with one number into the line buffer and appends it to the
// dump file.
void DumpLine(DiagnosticsBlock* diag, const char* format, int value) {
  char line[kLineBufferSize];
  const int32_t length = FormatText(line, sizeof line, format, value);
  WriteOutput(&diag->dumpFile, &diag->configDumpOn, line, static_cast<uint32_t>(length));
}

// Writes the text as it stands, without formatting, so a percent sign in it has no special
// meaning. Lines with a number to fill in go through DumpLine instead.
void DumpText(DiagnosticsBlock* diag, const char* text) {
  WriteOutput(&diag->dumpFile, &diag->configDumpOn, text, static_cast<uint32_t>(TextLength(text)));
}

}  // namespace

// Appends one block per call: title and version, processor and input lines, four lines for each
// dye shown, then the settings and an empty line. Each line is handed to WriteOutput as soon as it
// is ready. Codes are not checked first: one that its table lacks gives the fallback line and the
// dump goes on. processorCode is a parameter of its own, separate from the configuration. A null
// pointer, a switched-off dump or a file handle of 0 makes the call do nothing.
void WriteConfigurationDump(DiagnosticsBlock* diag, const Configuration* config, int32_t processorCode) {
  if (!diag || !config || !diag->configDumpOn || diag->dumpFile == 0) return;

  char version[16] = {};
  NxVersion(version);
  char line[kLineBufferSize];
  DumpText(diag, "Tarvisk Configuration: \n");
  // Formatted here because DumpLine passes on only an int, and the version is a string.
  const int32_t length = FormatText(line, sizeof line, "Tarvisk Module Version:       %s\n", version);
  WriteOutput(&diag->dumpFile, &diag->configDumpOn, line, static_cast<uint32_t>(length));

  DumpText(diag, LineFor(kProcessorLines, processorCode, kProcessorOther));
  DumpText(diag, LineFor(kInputFormatLines, config->inputFormat, kInputFormatOther));
  DumpLine(diag, " Horizontal Input Resolution: %5d\n", config->inputXRes);
  DumpLine(diag, " Vertical Input Resolution:   %5d\n", config->inputYRes);
  DumpLine(diag, " Max Input Raster Width:      %5d\n", config->maxInputWidth);
  // The count is written as given, even when fewer dyes follow: a count of 9 is reported as 9,
  // with six dyes listed below it.
  DumpLine(diag, " Number of Dyes:              %5d\n", config->dyeCount);

  // The dump runs before validation, so the dye array may be missing (its
  // lines are then left out) and the count may be one the configuration
  // refuses: no more dyes are read than a configuration can hold.
  if (config->dyes) {
    // The smaller of the count and kMaxDyes (6): 4 shows four dyes, 9 shows six, and 0 leaves the
    // loop without a pass.
    const int shown = config->dyeCount < kMaxDyes ? config->dyeCount : kMaxDyes;
    for (int i = 0; i < shown; ++i) {
      const DyeDescriptor& dye = config->dyes[i];
      // The kind picks the format and the index fills it in: kind 2 at index 1 gives the "C High"
      // line with dye number 1. An unknown kind still shows its index, and its three lines below
      // follow as usual.
      DumpLine(diag, LineFor(kDyeKindLines, dye.kind, kDyeKindOther), i);
      DumpLine(diag, "  Levels Per Pixel:           %5d\n", dye.levels);
      DumpLine(diag, "  Horizontal Resolution:      %5d\n", dye.xRes);
      DumpLine(diag, "  Vertical Resolution:        %5d\n", dye.yRes);
    }
  }

  DumpText(diag, LineFor(kHalftoningLines, config->halftoning, kHalftoningOther));
  DumpText(diag, LineFor(kMediaLines, config->mediaType, kMediaOther));
  DumpText(diag, LineFor(kProductLines, config->productType, kProductOther));
  DumpText(diag, LineFor(kQualityLines, config->printQuality, kQualityOther));
  DumpText(diag, LineFor(kIntensityLines, config->intensity, kIntensityOther));
  // Any non-zero value counts as True.
  DumpText(diag, config->grayscale ? " GrayscaleFlag:              True \n" : " GrayscaleFlag:              False \n");
  // The empty line separates this configuration from the next one appended to the same file.
  DumpText(diag, "\n");
}

}  // namespace tarvisk
