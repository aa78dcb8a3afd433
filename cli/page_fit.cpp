/*
 * Lays a picture on a letter or A4 sheet measured in printer dots, turned if that prints it
 * larger, scaled to the area inside the margins and centred on blank paper. FitToPage works in a
 * fixed order: palette to RGB, turn, resize, paste. The palette must go before Resize, which
 * averages neighbouring samples. The PageFit it fills describes the sheet as built, after
 * rounding.
 */
#include "page_fit.h"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

// Palette indices cannot be blended nor is white sure to be among them:
// a palette image is laid out as its colours.
Image WithoutPalette(const Image& in) {
  if (in.kind != PixelKind::Palette) return in;
  Image out = in;
  out.kind = PixelKind::Rgb;
  out.channels = 3;
  out.palette.clear();
  out.pixels.resize(in.pixels.size() * 3);
  for (size_t i = 0; i < in.pixels.size(); ++i) {
    // Entries are packed as 0xRRGGBB: 0xFF8000 gives 255, 128, 0. Each index must lie inside the
    // palette.
    const uint32_t c = in.palette[in.pixels[i]];
    out.pixels[i * 3] = uint8_t(c >> 16);
    out.pixels[i * 3 + 1] = uint8_t(c >> 8);
    out.pixels[i * 3 + 2] = uint8_t(c);
  }
  return out;
}

// Bilinear resampling to a new size.
Image Resize(const Image& in, int width, int height) {
  Image out = in;
  out.width = width;
  out.height = height;
  out.pixels.assign(size_t(width) * height * in.channels, 0);
  for (int y = 0; y < height; ++y) {
    // Pixel centres are matched, not corners. Going from 2 rows to 4, row 1 reads from 1.5 * 2 / 4
    // - 0.5 = 0.25, and row 0 from -0.25, which is raised to 0.
    const double sy = std::max(0.0, (y + 0.5) * in.height / height - 0.5);
    // On the last row y1 equals y0, so the edge is repeated instead of read past.
    const int y0 = std::min(in.height - 1, int(sy)), y1 = std::min(in.height - 1, y0 + 1);
    const double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = std::max(0.0, (x + 0.5) * in.width / width - 0.5);
      const int x0 = std::min(in.width - 1, int(sx)), x1 = std::min(in.width - 1, x0 + 1);
      const double fx = sx - x0;
      for (int c = 0; c < in.channels; ++c) {
        auto at = [&](int xx, int yy) { return double(in.pixels[(size_t(yy) * in.width + xx) * in.channels + c]); };
        // The four weights add up to 1, so the result stays within 0..255 and the cast cannot
        // wrap.
        const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        out.pixels[(size_t(y) * width + x) * in.channels + c] = uint8_t(std::lround(v));
      }
    }
  }
  return out;
}

}  // namespace

void PageInches(const std::string& page, double& width, double& height) {
  // Any name other than "letter" gives A4.
  const bool letter = page == "letter";
  width = letter ? 8.5 : 210 / 25.4;
  height = letter ? 11 : 297 / 25.4;
}

Image FitToPage(const Image& source, const std::string& page, int xRes, int yRes, PageFit& fit) {
  double pageWidth, pageHeight;
  PageInches(page, pageWidth, pageHeight);
  const double areaWidth = pageWidth - 2 * kPageMargin, areaHeight = pageHeight - 2 * kPageMargin;
  // Inches per pixel of the picture upright and turned; turned only when
  // that prints it clearly larger.
  const double upright = std::min(areaWidth / source.width, areaHeight / source.height);
  // On an area of 8 by 10 inches, a 3000 by 2000 picture prints 8 inches long upright (8 / 3000)
  // but 10 inches turned (10 / 3000), so it is turned.
  const double turned = std::min(areaWidth / source.height, areaHeight / source.width);
  Image picture = WithoutPalette(source);
  fit = PageFit{};
  fit.page = page;
  // The small factor keeps a square picture, or a tie blurred by rounding, upright.
  fit.landscape = turned > upright * 1.001;
  // Width and height must be exchanged from here on, because turned was worked out that way.
  if (fit.landscape) Orient(picture, 8);
  const double inchesPerPixel = fit.landscape ? turned : upright;
  // Rounding never takes a side past the printable area.
  const auto side = [&](int pixels, double area, int res) {
    // The lower bound keeps a very thin picture at least one dot wide.
    return int(std::clamp<double>(std::lround(pixels * inchesPerPixel * res), 1, std::floor(area * res)));
  };
  // Each side uses its own resolution, so at 600 by 300 the pixels are stretched while the printed
  // shape is kept.
  picture = Resize(picture, side(picture.width, areaWidth, xRes), side(picture.height, areaHeight, yRes));
  fit.pictureWidth = picture.width;
  fit.pictureHeight = picture.height;
  fit.pageWidth = int(std::lround(pageWidth * xRes));
  fit.pageHeight = int(std::lround(pageHeight * yRes));
  // When the spare dots are odd in number, the extra one falls on the right or at the bottom.
  fit.left = (fit.pageWidth - picture.width) / 2;
  fit.top = (fit.pageHeight - picture.height) / 2;

  Image sheet = picture;
  sheet.width = fit.pageWidth;
  sheet.height = fit.pageHeight;
  // CMYK samples count ink and the other kinds count light, so blank paper is 0 in one and 255 in
  // the rest. A palette image cannot get this far.
  const uint8_t paper = picture.kind == PixelKind::Cmyk ? 0 : 255;  // no ink
  sheet.pixels.assign(size_t(sheet.width) * sheet.height * sheet.channels, paper);
  const size_t rowBytes = size_t(picture.width) * picture.channels;
  for (int y = 0; y < picture.height; ++y)
    std::copy_n(&picture.pixels[y * rowBytes], rowBytes,
                &sheet.pixels[((size_t(fit.top) + y) * sheet.width + fit.left) * sheet.channels]);
  return sheet;
}

}  // namespace cli
