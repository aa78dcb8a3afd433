/*
 * Paints a test page into a white RGB image, from top to bottom: ink ramps, flat patches, a shaded
 * scene beside a hue disc, and thin lines. Colours are worked out as doubles on a 0..255 scale and
 * pass through Canvas::Set, which clips, clamps and rounds them. Ramps and patches push a running
 * y0 downwards, while the scene's lower edge is measured up from the foot of the page, so the
 * scene gets whatever height remains. Most sizes follow the width; the line widths are fixed in
 * pixels.
 */
#include "chart.h"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

struct Canvas {
  Image& image;
  void Set(int x, int y, double r, double g, double b) {
    // The drawing code leans on this test: rays and lines may run past the edge and are simply cut
    // off there.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 3];
    // Clamping comes before the added half, so 254.6 rounds to 255 and 255 itself, as 255.5, still
    // truncates to 255 and does not wrap.
    p[0] = uint8_t(std::clamp(r, 0.0, 255.0) + 0.5);
    p[1] = uint8_t(std::clamp(g, 0.0, 255.0) + 0.5);
    p[2] = uint8_t(std::clamp(b, 0.0, 255.0) + 0.5);
  }
};

// Colour of ink amount t (0..1) of a primary, as RGB.
void Primary(int which, double t, double& r, double& g, double& b) {
  // Ink takes light out of the channels it absorbs: cyan at 0.2 leaves red at 204, with green and
  // blue at 255.
  const double w = 255 * (1 - t);
  r = g = b = 255;
  switch (which) {
    case 0: r = w; break;                 // cyan
    case 1: g = w; break;                 // magenta
    case 2: b = w; break;                 // yellow
    case 3: g = b = w; break;             // red
    case 4: r = b = w; break;             // green
    case 5: r = g = w; break;             // blue
    default: r = g = b = w; break;        // gray / black
  }
}

void HsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
  // The hue is split into six sectors of 60 degrees. For h = 90 and s = v = 1, hp is 1.5 and x is
  // 0.5, so the second branch gives 127.5, 255, 0.
  const double c = v * s, hp = std::fmod(h / 60.0, 6.0), x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
  double r1 = 0, g1 = 0, b1 = 0;
  if (hp < 1) r1 = c, g1 = x;
  else if (hp < 2) r1 = x, g1 = c;
  else if (hp < 3) g1 = c, b1 = x;
  else if (hp < 4) g1 = x, b1 = c;
  else if (hp < 5) r1 = x, b1 = c;
  else r1 = c, b1 = x;
  const double m = v - c;
  r = 255 * (r1 + m), g = 255 * (g1 + m), b = 255 * (b1 + m);
}

}  // namespace

Image MakeChart(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.kind = PixelKind::Rgb;
  image.channels = 3;
  image.pixels.assign(size_t(width) * height * 3, 255);
  Canvas canvas{image};
  const double u = width / 100.0;  // layout unit: 1 % of the width
  const int margin = int(2 * u);

  // Ramps: gray, then C, M, Y, R, G, B, each a horizontal band.
  int y0 = margin;
  // At least 4 rows, so that a band does not vanish on a very narrow chart.
  const int rampHeight = std::max(4, int(3.2 * u));
  const int order[] = {6, 0, 1, 2, 3, 4, 5};
  for (int band = 0; band < 7; ++band) {
    for (int y = y0; y < y0 + rampHeight; ++y)
      for (int x = margin; x < width - margin; ++x) {
        double r, g, b;
        // The - 1 lets the last column reach full ink: at width 1000 the margin is 20, and x = 979
        // gives 959 / 959 = 1.
        Primary(order[band], double(x - margin) / (width - 2 * margin - 1), r, g, b);
        canvas.Set(x, y, r, g, b);
      }
    y0 += rampHeight + int(0.6 * u);
  }

  // Flat patches: rows of gray, cyan, magenta, yellow at 1 % .. 100 %.
  const double steps[] = {0.01, 0.02, 0.05, 0.10, 0.20, 0.30, 0.40, 0.50, 0.60, 0.70, 0.80, 0.90, 1.00};
  // Rounded down, so thirteen patches fit between the margins. At width 1000 that is 73 pixels, of
  // which 4 stay white as a gap.
  const int patch = int((width - 2 * margin) / 13.0);
  const int families[] = {6, 0, 1, 2};
  for (int f = 0; f < 4; ++f) {
    for (int s = 0; s < 13; ++s) {
      double r, g, b;
      Primary(families[f], steps[s], r, g, b);
      for (int y = y0; y < y0 + patch - int(0.4 * u); ++y)
        for (int x = margin + s * patch; x < margin + (s + 1) * patch - int(0.4 * u); ++x) canvas.Set(x, y, r, g, b);
    }
    y0 += patch;
  }

  // Photographic field: sky, sun, hills with smooth shading, beside a hue
  // and saturation disc.
  const int fieldTop = y0 + int(u), fieldBottom = height - margin - int(8 * u);
  const int fieldRight = int(width * 0.62);
  // Each pixel starts as sky and is then overwritten by sun, far hill and near hill, so the order
  // of the tests decides what lies in front.
  for (int y = fieldTop; y < fieldBottom; ++y) {
    const double ty = double(y - fieldTop) / std::max(1, fieldBottom - fieldTop);
    for (int x = margin; x < fieldRight; ++x) {
      const double tx = double(x - margin) / std::max(1, fieldRight - margin);
      double r = 120 + 100 * ty, g = 170 + 60 * ty, b = 245 - 20 * ty;  // sky
      const double sun = std::hypot(tx - 0.72, ty - 0.25);
      // The sun's colour runs from 255, 236, 150 at its centre to about 255, 209, 96 at its rim.
      if (sun < 0.09) r = 255, g = 236 - 300 * sun, b = 150 - 600 * sun;
      const double hill1 = 0.55 + 0.10 * std::sin(tx * 6.0) + 0.05 * std::sin(tx * 17.0);
      const double hill2 = 0.72 + 0.06 * std::sin(tx * 4.0 + 1.3);
      if (ty > hill1) {
        const double shade = 0.6 + 0.4 * std::cos((tx - 0.3) * 3.0) * (1 - (ty - hill1));
        r = 70 * shade, g = 140 * shade, b = 60 * shade;
      }
      if (ty > hill2) {
        const double shade = 0.8 + 0.2 * std::sin(tx * 9.0 + ty * 5.0);
        r = 150 * shade + 40 * ty, g = 110 * shade, b = 60 * shade;
      }
      canvas.Set(x, y, r, g, b);
    }
  }
  const double cx = (fieldRight + width - margin) / 2.0, cy = (fieldTop + fieldBottom) / 2.0;
  // 0.45 of the smaller side leaves a tenth of it free around the disc.
  const double radius = std::min(width - margin - fieldRight, fieldBottom - fieldTop) * 0.45;
  for (int y = int(cy - radius); y <= int(cy + radius); ++y)
    for (int x = int(cx - radius); x <= int(cx + radius); ++x) {
      const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy) / radius;
      if (d > 1) continue;
      double r, g, b;
      // atan2 gives -180..180, and adding 360 before fmod keeps the hue from going negative.
      // Distance from the centre serves as saturation, so the middle is white.
      HsvToRgb(std::fmod(std::atan2(dy, dx) * 180 / M_PI + 360, 360), d, 1.0, r, g, b);
      canvas.Set(x, y, r, g, b);
    }

  // Fine lines: 1, 2 and 3 pixel black lines, vertical then horizontal, and
  // a fan of thin rays.
  const int linesTop = fieldBottom + int(2 * u);
  int x = margin;
  // Each line is followed by a gap of its own width. The 24 lines take 8 * (2 + 4 + 6) = 96 pixels
  // whatever the chart's size.
  for (int w = 1; w <= 3; ++w)
    for (int i = 0; i < 8; ++i, x += 2 * w)
      for (int yy = linesTop; yy < height - margin; ++yy)
        for (int k = 0; k < w; ++k) canvas.Set(x + k, yy, 0, 0, 0);
  const int hx = x + int(2 * u);
  int yy = linesTop;
  for (int w = 1; w <= 3; ++w)
    for (int i = 0; i < 3 && yy < height - margin; ++i, yy += 2 * w)
      for (int xx = hx; xx < hx + int(20 * u); ++xx)
        for (int k = 0; k < w; ++k) canvas.Set(xx, yy + k, 0, 0, 0);
  const double fx = width - margin - 6 * u, fy = height - margin;
  for (int ray = 0; ray < 24; ++ray) {
    // From 135 degrees in steps of 3.75 up to 221.25, so the later rays point downwards into the
    // bottom margin.
    const double a = M_PI * (0.5 + ray / 48.0 + 0.25);
    // Half-pixel steps, so that a ray has no holes.
    for (double t = 0; t < 5.5 * u; t += 0.5) canvas.Set(int(fx + t * std::cos(a)), int(fy - t * std::sin(a)), 0, 0, 0);
  }
  return image;
}

}  // namespace cli
