/*
 * Turns option strings and a raster page header into a set-up that the library has agreed to
 * print. ReadJobOptions checks the text of each option it knows and stores the result in a
 * JobOptions, whose defaults mean "not given". MapPage then checks the raster's geometry, merges
 * the job's wishes with the header, and tries dye level counts and resolutions through
 * NxExplainConfiguration until one is accepted. The media and product tables serve both that
 * mapping and the lookups offered to other code. Failures come back as false with a sentence in
 * error, and the output may by then be partly filled.
 */
#include "page_setup.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace tarvisk_driver {

namespace {

// The media codes 0..18 with the keyword a PPD offers and the name shown.
// Code 1 has no media (the library refuses it).  IPP media-type keywords
// are matched through kIppMedia below.
struct MediaName {
  int code;
  const char* keyword;
  const char* display;
};
// MediaCode scans this table from the top and ignores case. The upper bound 18 is repeated as a
// number in MediaCode and MapPage, so a new code needs those changed as well as the row and the
// assertion.
constexpr MediaName kMedia[] = {
    {0, "Plain", "Plain paper"},       {2, "Wendal", "Wendal"},           {3, "Transparency", "Transparency"},
    {4, "Glossy", "Glossy photo"},     {5, "Vessin", "Vessin"},           {6, "Ulmett", "Ulmett"},
    {7, "Tolvar", "Tolvar"},           {8, "KodakMedia", "Kodak media"},  {9, "SarnMedia", "Sarn media"},
    {10, "RavikMedia", "Ravik media"}, {11, "QueltMedia", "Quelt media"}, {12, "Media12", "Media 12"},
    {13, "Media13", "Media 13"},       {14, "Media14", "Media 14"},       {15, "Media15", "Media 15"},
    {16, "Media16", "Media 16"},       {17, "Media17", "Media 17"},       {18, "Media18", "Media 18"},
};
static_assert(std::size(kMedia) == 18, "every media code but 1 has a keyword");

// The product codes the library prints, with the name a PPD shows.
struct ProductNameEntry {
  int code;
  const char* name;
};
// The row order is the order ProductCodes returns. MapPage does not consult this table: whether a
// product prints is settled by NxExplainConfiguration.
constexpr ProductNameEntry kProducts[] = {
    {7, "Two PC Jostrel"}, {8, "Ivrel"},     {9, "Halvik"},       {10, "Fennick"}, {11, "Eskel"},
    {12, "Dovrin"},        {13, "Gorvath"},  {17, "Cadmor Plus"}, {18, "Bresk"},   {19, "Model 19"},
    {20, "Model 20"},      {21, "Arvel 21"}, {22, "Arvel 22"},
};

// Only MediaCode reads these aliases, so they work in one direction: "photographic" gives 4, while
// MediaKeyword(4) gives "Glossy".
constexpr MediaName kIppMedia[] = {
    {0, "stationery", ""},          {0, "auto", ""},         {3, "transparency", ""},
    {4, "photographic-glossy", ""}, {4, "photographic", ""},
};

// IPP print-quality values.
constexpr int kIppDraft = 3, kIppNormal = 4, kIppHigh = 5;

// Accepts a decimal number only if it fills the whole string and lies in low..high; out is
// untouched otherwise. Trailing text such as "4x" stops strtol early and fails the *end test, and
// a number too large for long comes back clamped, so it fails the narrow ranges used here.
bool ParseInt(const char* text, long low, long high, long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end || v < low || v > high) return false;
  out = v;
  return true;
}

// An absent option (null text) counts as success and leaves the field as it was, so the caller can
// chain calls without testing which options were given.
bool Step(const char* name, const char* text, int& field, std::string& error) {
  if (!text) return true;
  long v;
  if (!ParseInt(text, -2, 2, v)) {
    error = std::string(name) + "=" + text + " is out of range (-2 to 2)";
    return false;
  }
  field = int(v);
  return true;
}

// Copies the stored bits instead of reading the field as its enumeration, because a header value
// outside the enumerators must reach the range tests and error messages as a plain number.
template <typename Enum>
unsigned EnumValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(unsigned));
  unsigned value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

bool IsRgb(unsigned space) {
  return space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB || space == CUPS_CSPACE_ADOBERGB;
}

// The library's quality code for the job: the IPP value, then the PPD's choice.
int QualityCode(const JobOptions& job) {
  int ipp = job.printQuality;
  if (!ipp && !job.qualityName.empty()) {
    if (!strcasecmp(job.qualityName.c_str(), "Draft"))
      ipp = kIppDraft;
    else if (!strcasecmp(job.qualityName.c_str(), "High") || !strcasecmp(job.qualityName.c_str(), "Best"))
      ipp = kIppHigh;
    else
      ipp = kIppNormal;
  }
  // Zero (nothing given) and 4 both land in the default case, so a job without a quality prints at
  // normal. A cupsPrintQuality of High with no print-quality becomes 5 and then NX_QUALITY_BEST.
  switch (ipp) {
    case kIppDraft:
      return NX_QUALITY_DRAFT;
    case kIppHigh:
      return NX_QUALITY_BEST;
    default:
      return NX_QUALITY_NORMAL;
  }
}

// Asks the library again, this time with a structure to receive the reason. The result is never
// empty, since the status number stands in for a missing rule; MapPage relies on that to tell
// whether a first refusal has been stored.
std::string Refusal(const Configuration& config) {
  NxRefusal why{};
  NxExplainConfiguration(&config, &why);
  std::string text = why.rule;
  if (why.field[0]) text += std::string(" (") + why.field + " = " + std::to_string(why.value) + ")";
  return text.empty() ? "status " + std::to_string(why.status) : text;
}

}  // namespace

int MediaCode(const std::string& keyword) {
  for (const auto& m : kMedia)
    if (!strcasecmp(keyword.c_str(), m.keyword)) return m.code;
  for (const auto& m : kIppMedia)
    if (!strcasecmp(keyword.c_str(), m.keyword)) return m.code;
  long v;
  // The prefix is 8 characters long, so "tarvisk-4" parses "4" and gives 4. "tarvisk-1" and
  // "tarvisk-19" fall through to -1.
  if (!strncasecmp(keyword.c_str(), "tarvisk-", 8) && ParseInt(keyword.c_str() + 8, 0, 18, v) && v != 1) return int(v);
  return -1;
}

const char* MediaKeyword(int code) {
  for (const auto& m : kMedia)
    if (m.code == code) return m.keyword;
  return nullptr;
}

const std::vector<int>& ProductCodes() {
  // Built once on the first call and kept until the program ends, so the returned reference stays
  // valid for callers.
  static const std::vector<int> codes = [] {
    std::vector<int> v;
    for (const auto& p : kProducts) v.push_back(p.code);
    return v;
  }();
  return codes;
}

const char* ProductName(int code) {
  for (const auto& p : kProducts)
    if (p.code == code) return p.name;
  return nullptr;
}

const char* MediaDisplayName(int code) {
  for (const auto& m : kMedia)
    if (m.code == code) return m.display;
  return nullptr;
}

// Stops at the first bad value, leaving in job whatever was stored before it. Where two options
// set the same field, the one read later wins.
bool ReadJobOptions(int count, cups_option_t* options, JobOptions& job, std::string& error) {
  auto get = [&](const char* name) { return cupsGetOption(name, count, options); };
  long v;
  if (const char* p = get("tarvisk-product")) {
    if (!ParseInt(p, 0, 255, v)) return error = std::string("tarvisk-product=") + p + " is not a product code", false;
    job.product = int(v);
  }
  // media-type comes second and so overrides MediaType, but both must name a media when present.
  for (const char* name : {"MediaType", "media-type"})
    if (const char* m = get(name)) {
      if (MediaCode(m) < 0) return error = std::string(name) + "=" + m + " names no media", false;
      job.mediaType = m;
    }
  if (const char* q = get("print-quality")) {
    if (!ParseInt(q, kIppDraft, kIppHigh, v))
      return error = std::string("print-quality=") + q + " is out of range (3 draft, 4 normal, 5 high)", false;
    job.printQuality = int(v);
  }
  if (const char* q = get("cupsPrintQuality")) {
    if (strcasecmp(q, "Draft") && strcasecmp(q, "Normal") && strcasecmp(q, "High"))
      return error = std::string("cupsPrintQuality=") + q + " is not Draft, Normal or High", false;
    job.qualityName = q;
  }
  // Anything but Gray counts as colour and nothing is refused here. A print-color-mode option,
  // read next, replaces this choice.
  if (const char* c = get("ColorModel")) job.colorMode = strcasecmp(c, "Gray") ? "color" : "monochrome";
  if (const char* c = get("print-color-mode")) {
    if (!strcasecmp(c, "monochrome") || !strcasecmp(c, "process-monochrome"))
      job.colorMode = "monochrome";
    else if (!strcasecmp(c, "color") || !strcasecmp(c, "auto"))
      job.colorMode = "color";
    else
      return error = std::string("print-color-mode=") + c + " is not color or monochrome", false;
  }
  for (const char* name : {"TarviskLevels", "tarvisk-levels"})
    if (const char* l = get(name)) {
      // "auto" in tarvisk-levels also undoes a count set by TarviskLevels, because 0 returns the
      // choice to MapPage.
      if (!strcasecmp(l, "auto")) {
        job.levels = 0;
        continue;
      }
      // The range test lets 5, 6 and 7 through, so the second condition removes them and leaves 2,
      // 3, 4 and 8.
      if (!ParseInt(l, 2, 8, v) || (v > 4 && v != 8))
        return error = std::string(name) + "=" + l + " is not a level count (2, 3, 4 or 8)", false;
      job.levels = int(v);
    }
  if (const char* h = get("tarvisk-halftoning")) {
    if (!strcasecmp(h, "auto"))
      job.halftoning = NX_HALFTONING_AUTO;
    else if (!strcasecmp(h, "scatter"))
      job.halftoning = NX_HALFTONING_SCATTER;
    else if (!strcasecmp(h, "pattern"))
      job.halftoning = NX_HALFTONING_PATTERN;
    else
      return error = std::string("tarvisk-halftoning=") + h + " is not auto, scatter or pattern", false;
  }
  // The && chain ends at the first failure, so error keeps the message of that option.
  return Step("tarvisk-intensity", get("tarvisk-intensity"), job.intensity, error) &&
         Step("tarvisk-color-temperature", get("tarvisk-color-temperature"), job.colorTemperature, error) &&
         Step("tarvisk-tone", get("tarvisk-tone"), job.tone, error) &&
         Step("tarvisk-saturation", get("tarvisk-saturation"), job.saturation, error) &&
         Step("tarvisk-gain", get("tarvisk-gain"), job.gainStep, error);
}

// The copy borrows the storage of this setup's dyes: it is usable only while the setup lives and
// its vector is not changed. Call it again after copying or moving a setup.
Configuration PageSetup::Pointed() const {
  Configuration c = config;
  c.dyes = const_cast<DyeDescriptor*>(dyes.data());
  c.dyeCount = uint16_t(dyes.size());
  return c;
}

bool MapPage(const cups_page_header2_t& h, const JobOptions& job, PageSetup& setup, std::string& error) {
  setup = PageSetup{};
  // The raster itself: one chunky row of 8 or 16 bits per colour.  The
  // colour space and order are read as the numbers the stream holds, which
  // need not be values of their enumerations.
  const unsigned space = EnumValue(h.cupsColorSpace), order = EnumValue(h.cupsColorOrder);
  unsigned colours;
  if (IsRgb(space))
    setup.layout = RowLayout::Rgb, colours = 3;
  else if (space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW)
    setup.layout = RowLayout::Gray, colours = 1;
  else if (space == CUPS_CSPACE_K)
    setup.layout = RowLayout::Black, colours = 1;
  else if (space == CUPS_CSPACE_CMYK)
    setup.layout = RowLayout::Cmyk, colours = 4;
  else
    return error = "colour space " + std::to_string(space) +
                   " is not supported (RGB, sRGB, Adobe RGB, "
                   "CMYK, gray or black)",
           false;
  if (order != CUPS_ORDER_CHUNKED)
    return error = "colour order " + std::to_string(order) + " is not supported (chunked only)", false;
  if (h.cupsBitsPerColor != 8 && h.cupsBitsPerColor != 16)
    return error = std::to_string(h.cupsBitsPerColor) + " bits per colour are not supported (8 or 16)", false;
  // Rules out padding or extra channels within a pixel: RGB at 16 bits must be 48 bits per pixel,
  // CMYK at 8 bits must be 32.
  if (h.cupsBitsPerPixel != h.cupsBitsPerColor * colours)
    return error = std::to_string(h.cupsBitsPerPixel) + " bits per pixel do not match " + std::to_string(colours) +
                   " colours of " + std::to_string(h.cupsBitsPerColor) + " bits",
           false;
  setup.bytesPerSample = int(h.cupsBitsPerColor / 8);
  // The library takes rows of at most 65528 samples; the dyes print at the input resolution.
  constexpr unsigned kMaxWidth = 65528, kMaxHeight = 1u << 20, kMaxDpi = 9600;
  if (h.cupsWidth == 0 || h.cupsWidth > kMaxWidth || h.cupsHeight == 0 || h.cupsHeight > kMaxHeight)
    return error = "page of " + std::to_string(h.cupsWidth) + " x " + std::to_string(h.cupsHeight) +
                   " pixels is outside 1..65528 x 1..1048576",
           false;
  // The match is exact, so rows with padding at the end are refused. A width of 5100 at 24 bits
  // needs 15300 bytes.
  if (h.cupsBytesPerLine != (uint64_t(h.cupsWidth) * h.cupsBitsPerPixel + 7) / 8)
    return error = std::to_string(h.cupsBytesPerLine) + " bytes per line do not match " + std::to_string(h.cupsWidth) +
                   " pixels of " + std::to_string(h.cupsBitsPerPixel) + " bits",
           false;
  const unsigned xRes = h.HWResolution[0], yRes = h.HWResolution[1];
  if (xRes == 0 || yRes == 0 || xRes > kMaxDpi || yRes > kMaxDpi)
    return error = "resolution " + std::to_string(xRes) + " x " + std::to_string(yRes) + " dpi is outside 1..9600",
           false;
  setup.width = h.cupsWidth;
  setup.height = h.cupsHeight;
  setup.bytesPerLine = h.cupsBytesPerLine;

  // Product, media, quality and colour mode.
  Configuration& c = setup.config;
  // The header's own model number is not read here; the caller has to put the product into
  // job.product beforehand, or the default of -1 is refused.
  c.productType = job.product;
  if (c.productType < 0)
    return error = "no product: the PPD names none (cupsModelNumber) and no tarvisk-product", false;
  // The first source present decides: the job's keyword, the header's string, then the header's
  // number. An unknown keyword gives -1 and is refused rather than passed over for the next
  // source. A numeric 1 passes the range test and is left to the library.
  int media = 0;
  if (!job.mediaType.empty())
    media = MediaCode(job.mediaType);
  else if (h.MediaType[0])
    media = MediaCode(h.MediaType);
  else
    media = int(h.cupsMediaType);
  if (media < 0 || media > 18)
    return error = std::string("media type '") + (job.mediaType.empty() ? h.MediaType : job.mediaType.c_str()) +
                   "' names no media",
           false;
  c.mediaType = media;
  c.printQuality = QualityCode(job);
  c.halftoning = job.halftoning;
  c.intensity = job.intensity;
  c.colorTemperature = job.colorTemperature;
  c.tone = job.tone;
  c.saturation = job.saturation;
  c.gainStep = job.gainStep;
  // A one-colour raster is monochrome even if the job asks for "color", as there is no colour in
  // it to print.
  const bool monochrome = job.colorMode == "monochrome" || colours == 1;
  if (monochrome && setup.layout == RowLayout::Cmyk)
    return error = "monochrome printing of a CMYK raster is not supported (ask for a gray raster)", false;
  // Gray and black rasters also use the RGB format, since their single sample is handed over as
  // three equal ones.
  c.inputFormat = setup.layout == RowLayout::Cmyk ? NX_INPUT_KCMY : NX_INPUT_RGB24;
  c.inputXRes = uint16_t(xRes);
  c.inputYRes = uint16_t(yRes);
  c.maxInputWidth = uint16_t(h.cupsWidth);

  // The dye set: black alone for monochrome, six dyes for the product that
  // prints them (12), else K, C, M, Y; all at the raster's resolution.
  static constexpr int32_t kFour[] = {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH, NX_DYE_Y_HIGH};
  static constexpr int32_t kSix[] = {NX_DYE_K_HIGH, NX_DYE_C_HIGH, NX_DYE_M_HIGH,
                                     NX_DYE_C_LOW,  NX_DYE_M_LOW,  NX_DYE_Y_HIGH};
  std::vector<int32_t> kinds;
  if (monochrome)
    kinds = {NX_DYE_K_HIGH};
  else if (c.productType == 12)
    kinds.assign(std::begin(kSix), std::end(kSix));
  else
    kinds.assign(std::begin(kFour), std::end(kFour));

  // The levels: the job's, or the first of 2, 4, 3 that the library prints;
  // the dyes at the raster's resolution, or at twice it across (and down)
  // where the product's diffusion prints more dots than pixels (the joint
  // six-dye diffusion).  CMYK rasters are copied, so they print at their own
  // resolution.
  const std::vector<int> candidates = job.levels ? std::vector<int>{job.levels} : std::vector<int>{2, 4, 3};
  struct Scale {
    unsigned across, down;
  };
  static constexpr Scale kScales[] = {{1, 1}, {2, 1}, {2, 2}};
  const size_t scales = setup.layout == RowLayout::Cmyk ? 1 : std::size(kScales);
  std::string firstRefusal;
  // All scales of one level count are tried before the next count. A 600 dpi RGB page probes 2
  // levels at 600x600, 1200x600 and 1200x1200, then 4 levels at the same three.
  for (int levels : candidates)
    for (size_t i = 0; i < scales; ++i) {
      const unsigned dx = xRes * kScales[i].across, dy = yRes * kScales[i].down;
      // Keeps dx and dy within their uint16_t fields and the widened row within the library's
      // limit: a page 40000 pixels wide is not tried at double width, which would be 80000. The
      // 1x1 scale always passes, given the limits checked above, so at least one probe is made.
      if (dx > 65535 || dy > 65535 || uint64_t(h.cupsWidth) * kScales[i].across > kMaxWidth) continue;
      setup.dyes.clear();
      for (int32_t kind : kinds)
        setup.dyes.push_back(DyeDescriptor{kind, uint16_t(levels), uint16_t(dx), uint16_t(dy), 0, -1});
      // The pointer is taken afresh for each attempt, after the descriptors have been pushed,
      // because push_back may move the vector's storage.
      const Configuration probe = setup.Pointed();
      if (NxExplainConfiguration(&probe, nullptr) == NX_OK) {
        // No pointer into the vector is stored, since it would go stale when the setup is copied;
        // users get one from Pointed().
        c.dyes = nullptr;
        c.dyeCount = uint16_t(setup.dyes.size());
        return true;
      }
      // Keeps the reason for the first attempt, the preferred level count at the raster's own
      // resolution, rather than that of a later fallback.
      if (firstRefusal.empty()) firstRefusal = Refusal(probe);
    }
  setup.dyes.clear();
  error = "the library refuses this page set-up: " + firstRefusal;
  return false;
}

}  // namespace tarvisk_driver
