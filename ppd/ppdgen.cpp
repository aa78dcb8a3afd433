// ppdgen - writes the PPD compiler source (tarvisk.drv) of every product.
//
//   ppdgen OUTPUT.drv
//
// A PPD offers what the library prints for that product, asked of the
// library itself through the page set-up the filter uses (MapPage, which
// asks NxExplainConfiguration): a resolution when a colour page at that
// resolution on plain paper at normal quality is accepted; a media type when
// some quality prints on it at the default resolution; a quality when it
// prints on plain paper; a colour model (Gray, RGB, CMYK) when its raster is
// accepted; dot levels 2, 3 and 4 beside Auto when accepted.  ppdc compiles
// the source into one PPD per product at build time.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "page_setup.h"

namespace {

using tarvisk_driver::JobOptions;

struct Resolution {
  unsigned x, y;
};
constexpr Resolution kResolutions[] = {{300, 300}, {600, 300}, {600, 600}, {1200, 600}, {1200, 1200}};

struct Quality {
  const char* choice;
  int ipp;
};
constexpr Quality kQualities[] = {{"Draft", 3}, {"Normal", 4}, {"High", 5}};

struct ColourModel {
  const char* choice;
  const char* text;
  const char* space;  // ppdc colour space keyword
  cups_cspace_t cups;
};
constexpr ColourModel kModels[] = {
    {"Gray", "Grayscale", "w", CUPS_CSPACE_W},
    {"RGB", "Color", "rgb", CUPS_CSPACE_RGB},
    {"CMYK", "Color (CMYK raster)", "cmyk", CUPS_CSPACE_CMYK},
};

cups_page_header2_t Header(Resolution r, cups_cspace_t space) {
  cups_page_header2_t h;
  std::memset(&h, 0, sizeof h);
  const unsigned colours = space == CUPS_CSPACE_CMYK ? 4 : space == CUPS_CSPACE_W ? 1 : 3;
  h.HWResolution[0] = r.x;
  h.HWResolution[1] = r.y;
  h.cupsWidth = r.x;  // an inch square is enough to ask
  h.cupsHeight = r.y;
  h.cupsColorSpace = space;
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 8 * colours;
  h.cupsBytesPerLine = r.x * colours;
  return h;
}

bool Prints(int product, Resolution r, cups_cspace_t space, int media, int ipp, int levels = 0) {
  JobOptions job;
  job.product = product;
  job.mediaType = tarvisk_driver::MediaKeyword(media);
  job.printQuality = ipp;
  job.levels = levels;
  tarvisk_driver::PageSetup setup;
  std::string error;
  return tarvisk_driver::MapPage(Header(r, space), job, setup, error);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
    else if (c == ' ')
      c = '-';
  return s;
}

void WriteProduct(FILE* out, int product) {
  const std::string name = tarvisk_driver::ProductName(product);
  std::vector<Resolution> resolutions;
  for (Resolution r : kResolutions)
    if (Prints(product, r, CUPS_CSPACE_RGB, 0, 4)) resolutions.push_back(r);
  if (resolutions.empty()) {
    std::fprintf(stderr, "ppdgen: product %d prints no colour page on plain paper; no PPD\n", product);
    return;
  }
  const Resolution base = resolutions[0];
  std::fprintf(out, "{\n  ModelName \"%s\"\n  ModelNumber %d\n", name.c_str(), product);
  std::fprintf(out, "  PCFileName \"tarvisk-%s.ppd\"\n", Lower(name).c_str());
  std::fprintf(out, "  Attribute NickName \"\" \"Tarvisk %s\"\n", name.c_str());
  std::fprintf(out, "  Attribute ShortNickName \"\" \"Tarvisk %s\"\n", name.c_str());
  std::fprintf(out, "  ColorDevice true\n");

  for (const auto& m : kModels)
    if (Prints(product, base, m.cups, 0, 4))
      std::fprintf(out, "  %sColorModel \"%s/%s\" %s chunky 0\n", m.cups == CUPS_CSPACE_RGB ? "*" : "", m.choice,
                   m.text, m.space);
  for (size_t i = 0; i < resolutions.size(); ++i) {
    const Resolution r = resolutions[i];
    char choice[32];
    if (r.x == r.y)
      std::snprintf(choice, sizeof choice, "%udpi", r.x);
    else
      std::snprintf(choice, sizeof choice, "%ux%udpi", r.x, r.y);
    std::fprintf(out, "  %sResolution - 8 0 0 0 \"%s/%s\"\n", i ? "" : "*", choice, choice);
  }
  bool first = true;
  for (int media = 0; media <= 18; ++media) {
    const char* keyword = tarvisk_driver::MediaKeyword(media);
    if (!keyword) continue;
    bool any = false;
    for (const auto& q : kQualities) any = any || Prints(product, base, CUPS_CSPACE_RGB, media, q.ipp);
    if (!any) continue;
    std::fprintf(out, "  %sMediaType %d \"%s/%s\"\n", first ? "*" : "", media, keyword,
                 tarvisk_driver::MediaDisplayName(media));
    first = false;
  }
  std::fprintf(out, "  Option \"cupsPrintQuality/Print Quality\" PickOne AnySetup 10\n");
  for (const auto& q : kQualities)
    if (Prints(product, base, CUPS_CSPACE_RGB, 0, q.ipp))
      std::fprintf(out, "    %sChoice \"%s/%s\" \"\"\n", q.ipp == 4 ? "*" : "", q.choice, q.choice);
  std::fprintf(out, "  Option \"TarviskLevels/Dot Levels\" PickOne AnySetup 10\n");
  std::fprintf(out, "    *Choice \"Auto/Automatic\" \"\"\n");
  for (int levels : {2, 3, 4})
    if (Prints(product, base, CUPS_CSPACE_RGB, 0, 4, levels))
      std::fprintf(out, "    Choice \"%d/%d levels\" \"\"\n", levels, levels);
  std::fprintf(out, "}\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ppdgen OUTPUT.drv\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(
      out,
      "// Generated by ppd/ppdgen from what the library prints; do not edit.\n"
      "#include <font.defs>\n#include <media.defs>\n"
      "Manufacturer \"Tarvisk\"\nVersion \"%s\"\n"
      "Copyright \"Tarvisk PPDs, generated from the library's own selection of set-ups\"\n"
      "DriverType custom\n"
      // CUPS makes the copies (pdftopdf): the filter prints each page it is given once.
      "ManualCopies Yes\n"
      "Filter application/vnd.cups-raster 0 rastertotarvisk\n"
      "Attribute cupsFilter2 \"\" \"application/vnd.cups-raster application/vnd.tarvisk-tiff 0 rastertotarvisk\"\n"
      "HWMargins 18 36 18 36\n*MediaSize Letter\nMediaSize Legal\nMediaSize A4\nMediaSize A5\n",
      TARVISK_VERSION);
  for (int product : tarvisk_driver::ProductCodes()) WriteProduct(out, product);
  return std::fclose(out) == 0 ? 0 : 1;
}
