// From a CUPS/PWG page header and the job's options to a library set-up.
//
// This is the part of a driver that both the raster filter (filter/) and a
// printer application share: it decides the input format, the dye set, the
// resolutions, the media, the quality and the product for one page, and asks
// the library (NxExplainConfiguration) whether it prints that set-up.  Only the
// public interface of the library is used.
#pragma once

#include <cups/cups.h>
#include <cups/raster.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvisk.h"

namespace tarvisk_driver {

// How a raster row's bytes become the library's input row.
enum class RowLayout {
  Rgb,    // R, G, B bytes per pixel (CUPS RGB, sRGB, Adobe RGB)
  Gray,   // one byte per pixel, 255 white (CUPS W, SW): handed over as R = G = B
  Black,  // one byte per pixel, 0 white (CUPS K): inverted, then as Gray
  Cmyk,   // C, M, Y, K bytes per pixel (CUPS CMYK): handed over as K, C, M, Y planes
};

// What the job asks for besides the page header.  Every field has a "not
// given" value, so that the header (or the PPD) decides.
struct JobOptions {
  int product = -1;         // product code 7..13, 17..22 (the PPD's cupsModelNumber)
  std::string mediaType;    // media keyword ("Plain", "Glossy", "photographic-glossy", "tarvisk-4"); "" = header
  int printQuality = 0;     // IPP print-quality: 3 draft, 4 normal, 5 high; 0 = not given
  std::string qualityName;  // the PPD's cupsPrintQuality choice: "Draft", "Normal", "High"; "" = not given
  std::string colorMode;    // "color", "monochrome" (IPP print-color-mode) or "" (the header's colour space)
  int levels = 0;           // dot levels per dye 2, 3, 4 or 8; 0 = the first the library prints of 2, 4, 3
  int halftoning = NX_HALFTONING_AUTO;
  int intensity = 0, colorTemperature = 0, tone = 0, saturation = 0, gainStep = 0;  // -2..2
};

// Reads the options a CUPS job carries (argv[5] parsed by cupsParseOptions):
//   tarvisk-product=N, media-type / MediaType=KEYWORD, print-quality=3|4|5,
//   cupsPrintQuality=Draft|Normal|High, print-color-mode=color|monochrome,
//   ColorModel=Gray|RGB|CMYK (Gray makes monochrome), tarvisk-levels=N, TarviskLevels=N,
//   tarvisk-halftoning=auto|scatter|pattern, tarvisk-intensity / -color-temperature / -tone /
//   -saturation / -gain = -2..2.
// Options it does not know are left alone.  Returns false with the reason for
// a value out of range.
bool ReadJobOptions(int optionCount, cups_option_t* options, JobOptions& job, std::string& error);

// The media code of a keyword (a PPD MediaType choice, an IPP media-type or
// "tarvisk-N"); -1 when unknown.  MediaKeyword is its inverse for the PPDs.
int MediaCode(const std::string& keyword);
const char* MediaKeyword(int code);  // nullptr for a code without a media
const char* MediaDisplayName(int code);

// The products the library prints and their names (for PPDs and messages).
const std::vector<int>& ProductCodes();
const char* ProductName(int code);  // nullptr for a code without a product

// Everything the page driver needs to print one page.
struct PageSetup {
  Configuration config{};           // dyes / dyeCount point into `dyes` (re-pointed by Pointed())
  std::vector<DyeDescriptor> dyes;  // K first, then C, M, (c, m,) Y
  RowLayout layout = RowLayout::Rgb;
  int bytesPerSample = 1;          // 1 or 2 (16-bit rasters: the high byte is used)
  unsigned width = 0, height = 0;  // raster pixels
  unsigned bytesPerLine = 0;       // raster bytes per row

  // The configuration with dyes pointing at this setup's own descriptors.
  Configuration Pointed() const;
};

// Maps a page header and the job options to a set-up the library accepts.
// On refusal returns false and explains why in words (the library's own
// reason when it is the library that refuses).
bool MapPage(const cups_page_header2_t& header, const JobOptions& job, PageSetup& setup, std::string& error);

}  // namespace tarvisk_driver
