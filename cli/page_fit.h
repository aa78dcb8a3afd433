// --fit: an image scaled onto a page, the way people print photos.
#pragma once

#include <string>

#include "image_io.h"

namespace cli {

// --fit leaves this margin, in inches, on every side of the page.
constexpr double kPageMargin = 0.25;

// Where a fitted picture went on its page.
struct PageFit {
  std::string page = "none";      // letter, a4 or none
  bool landscape = false;         // turned a quarter anticlockwise to fit larger
  int pictureWidth = 0, pictureHeight = 0;  // the picture as printed, in pixels
  int pageWidth = 0, pageHeight = 0;        // the whole page, in pixels
  int left = 0, top = 0;                    // the picture's top left corner on it
};

// The page's size in inches (letter 8.5 x 11, A4 210 x 297 mm).
void PageInches(const std::string& page, double& width, double& height);

// Lays image out on the page at xRes x yRes pixels per inch: turned when it
// prints larger so (a landscape picture on an upright page), scaled, its
// aspect ratio kept, to the largest size inside the page less the margins,
// and centred on white paper.  Returns the whole page.
Image FitToPage(const Image& image, const std::string& page, int xRes, int yRes, PageFit& fit);

}  // namespace cli
