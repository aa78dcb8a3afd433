/*
 * Keeps a small picture of each printer's last page and serves the web pages that show it.
 * SavePreview shades the dot planes down to RGB and writes a PNG named after the printer's ID in
 * the state directory; PreviewResource sends that file and SettingsPage embeds it below a table of
 * accepted media and qualities. AddPrinterPages registers both pages, and the printer's ID is what
 * links them to the file.
 */
#include "preview.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "products.h"
#include "server.h"

namespace app {

namespace {

// The preview's width in pixels at most.
constexpr int kPreviewWidth = 425;

// Which process ink a dye kind adds to, and how strongly.
struct InkShare {
  int ink;  // 0 K, 1 C, 2 M, 3 Y
  double weight;
};
// The low dyes count as half the ink of their high ones. A weight of 0 marks a kind that the
// shading leaves out.
InkShare ShareOf(int32_t kind) {
  switch (kind) {
    case NX_DYE_K_HIGH: return {0, 1.0};
    case NX_DYE_C_HIGH: return {1, 1.0};
    case NX_DYE_C_LOW: return {1, 0.5};
    case NX_DYE_M_HIGH: return {2, 1.0};
    case NX_DYE_M_LOW: return {2, 0.5};
    case NX_DYE_Y_HIGH: return {3, 1.0};
    default: return {0, 0.0};
  }
}

std::string PreviewPath(int printerId) {
  return StateDirectory() + "/preview-" + std::to_string(printerId) + ".png";
}

// Writes to a side file and renames it at the end, so a browser gets either the old picture or the
// complete new one.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  const std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Volatile because it is changed after setjmp and read after a possible long jump; an ordinary
  // local could hold a stale value there.
  volatile bool ok = png && info;
  // Errors in the libpng calls below come back to this point and skip the writing.
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<uint8_t*>(&rgb[size_t(y) * width * 3]));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  // The close comes first in the expression so that it also runs after a failure; it can itself
  // report that buffered data did not reach the disk.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

bool SendFile(pappl_client_t* client, const std::string& path, const char* type) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header carries the body's length, so the file is read completely before anything is sent.
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, type, 0, body.size())) return false;
  return httpWrite2(papplClientGetHTTP(client), body.data(), body.size()) >= 0;
}

// The callback data is the printer's ID itself, not a pointer to a printer. Looking it up on each
// request means that a deleted printer gives a not-found answer instead of a dangling pointer.
pappl_printer_t* PrinterOf(pappl_client_t* client, void* data) {
  return papplSystemFindPrinter(papplClientGetSystem(client), nullptr, int(reinterpret_cast<intptr_t>(data)), nullptr);
}

bool PreviewResource(pappl_client_t* client, void* data) {
  pappl_printer_t* printer = PrinterOf(client, data);
  if (!printer) return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
  return SendFile(client, PreviewPath(papplPrinterGetID(printer)), "image/png");
}

// IPP print quality: 3 is draft, 4 normal and 5 high.
const char* QualityLabel(int ipp) { return ipp == 3 ? "draft" : ipp == 4 ? "normal" : "high"; }

bool SettingsPage(pappl_client_t* client, void* data) {
  pappl_printer_t* printer = PrinterOf(client, data);
  if (!printer) return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
  // The printer header sends the response line itself.
  const Product* product = FindProduct(papplPrinterGetDriverName(printer));
  papplClientHTMLPrinterHeader(client, printer, "Tarvisk", 0, nullptr, nullptr);
  // The response has already begun with the header, so this can no longer become an error status;
  // the page is closed with its footer instead.
  if (!product) {
    papplClientHTMLPuts(client, "<p>This printer has no Tarvisk product.</p>\n");
    papplClientHTMLPrinterFooter(client);
    return true;
  }
  papplClientHTMLPrintf(client,
                        "<div class=\"row\"><div class=\"col-12\"><h2 class=\"title\">%s (product %d)</h2>\n"
                        "<p>Each media type and print quality as the library takes it for an sRGB page at %d dpi.</p>\n<table class=\"list\"><thead><tr><th>Media type</th>",
                        product->displayName.c_str(), product->code, kResolutions[0]);
  for (size_t q = 0; q < kQualityCount; ++q) papplClientHTMLPrintf(client, "<th>%s</th>", QualityLabel(kQualities[q]));
  papplClientHTMLPuts(client, "</tr></thead><tbody>\n");
  for (size_t m = 0; m < kMediaTypeCount; ++m) {
    papplClientHTMLPrintf(client, "<tr><td>%s (%d)</td>", kMediaTypes[m].keyword, kMediaTypes[m].code);
    for (size_t q = 0; q < kQualityCount; ++q) {
      // A fresh choice for each cell, so the other settings stay at their defaults.
      JobChoice choice;
      choice.product = product->code;
      choice.media = kMediaTypes[m].code;
      choice.quality = kQualities[q];
      std::string why;
      if (Accepted(choice, kResolutions[0], &why)) {
        papplClientHTMLPuts(client, "<td>prints</td>");
      } else {
        papplClientHTMLPuts(client, "<td>refused: ");
        // Escaped because the reason is plain text placed inside HTML.
        papplClientHTMLEscape(client, why.c_str(), 0);
        papplClientHTMLPuts(client, "</td>");
      }
    }
    papplClientHTMLPuts(client, "</tr>\n");
  }
  char path[256];
  papplPrinterGetPath(printer, "preview.png", path, sizeof path);
  papplClientHTMLPrintf(client,
                        "</tbody></table>\n<h2 class=\"title\">Last printed page</h2>\n"
                        "<p><img src=\"%s\" alt=\"The last page this printer printed\" "
                        "style=\"border: thin solid #999; max-width: 100%%;\"></p>\n</div></div>\n",
                        path);
  papplClientHTMLPrinterFooter(client);
  return true;
}

// Two jobs finishing together would otherwise write the same side file. Readers need no lock
// thanks to the rename.
std::mutex gPreviewLock;

}  // namespace

// Averages square blocks of dots into pixels and returns an empty vector with zero sizes when
// there is nothing to shade. The first dye sets the grid for the page.
std::vector<uint8_t> ShadePlanes(const PageDots& page, int maxWidth, int& width, int& height) {
  width = height = 0;
  if (page.dyes.empty() || page.dyes[0].dots == 0 || page.dyes[0].rows == 0) return {};
  const int dotsWide = int(page.dyes[0].dots), dotsHigh = int(page.dyes[0].rows);
  // Rounded up so that the result never exceeds maxWidth: 5100 dots at 425 pixels give blocks of
  // 12 and a width of 425, where 5101 dots need blocks of 13.
  const int block = std::max(1, (dotsWide + maxWidth - 1) / maxWidth);
  width = (dotsWide + block - 1) / block;
  height = (dotsHigh + block - 1) / block;
  // Four sums per pixel, in the order K, C, M, Y that InkShare uses.
  std::vector<double> ink(size_t(width) * height * 4, 0.0);
  for (size_t d = 0; d < page.dyes.size(); ++d) {
    const tarvisk_driver::DyePlane& p = page.dyes[d];
    const InkShare share = ShareOf(p.dye.kind);
    // Dyes on another dot grid are left out, as their dots would fall into the wrong blocks.
    if (share.weight == 0.0 || int(p.dots) != dotsWide || int(p.rows) != dotsHigh) continue;
    for (int y = 0; y < dotsHigh; ++y) {
      const uint8_t* row = &page.bits[d][size_t(y) * p.rowBytes];
      for (int x = 0; x < dotsWide; ++x)
        if (row[x >> 3] & (0x80 >> (x & 7))) ink[(size_t(y / block) * width + x / block) * 4 + share.ink] += share.weight;
    }
  }
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Blocks at the right and bottom edges can be cut short. 5000 dots in blocks of 12 leave 8
      // for the last column, and dividing by the full block would make that edge too light.
      const int cellW = std::min(block, dotsWide - x * block), cellH = std::min(block, dotsHigh - y * block);
      const double area = double(cellW) * cellH;
      const double* v = &ink[(size_t(y) * width + x) * 4];
      // Limited to full cover, because high and low dyes of one ink can add up to more than 1 per
      // dot.
      const double k = std::min(1.0, v[0] / area);
      for (int c = 0; c < 3; ++c) {
        const double cover = std::min(1.0, v[1 + c] / area);
        // Cyan darkens red, magenta green and yellow blue, and black darkens all three. A cover of
        // 0.5 under a black of 0.25 gives 255 x 0.5 x 0.75 = 95.6, stored as 96.
        rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(255.0 * (1.0 - cover) * (1.0 - k) + 0.5);
      }
    }
  return rgb;
}

void SavePreview(pappl_printer_t* printer, const PageDots& page) {
  int width = 0, height = 0;
  const std::vector<uint8_t> rgb = ShadePlanes(page, kPreviewWidth, width, height);
  // A page with nothing to shade leaves the earlier picture in place.
  if (rgb.empty()) return;
  std::lock_guard<std::mutex> hold(gPreviewLock);
  if (!WritePng(PreviewPath(papplPrinterGetID(printer)), rgb, width, height))
    papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "Cannot keep the preview of the last page.");
}

void AddPrinterPages(pappl_printer_t* printer, void* data) {
  (void)data;
  pappl_system_t* system = papplPrinterGetSystem(printer);
  // The ID is packed into the pointer value, so there is nothing to allocate or free; PrinterOf
  // unpacks it.
  void* id = reinterpret_cast<void*>(intptr_t(papplPrinterGetID(printer)));
  char path[256];
  papplPrinterGetPath(printer, "tarvisk", path, sizeof path);
  papplSystemAddResourceCallback(system, path, "text/html", SettingsPage, id);
  papplPrinterAddLink(printer, "Tarvisk", path, PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS);
  // Must be the same name that SettingsPage puts into its image link.
  papplPrinterGetPath(printer, "preview.png", path, sizeof path);
  papplSystemAddResourceCallback(system, path, "image/png", PreviewResource, id);
}

}  // namespace app
