// The printer's own web page: the product's settings, and a picture of the
// last page it printed, shaded from the dots of every dye.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "job_writer.h"

namespace app {

// RGB pixels of a preview at most maxWidth wide: each preview pixel takes the
// share of dots of every dye in the block it covers; light dyes count half.
std::vector<uint8_t> ShadePlanes(const PageDots& page, int maxWidth, int& width, int& height);

// Keeps the last page's preview of the printer (PNG, in the state directory).
void SavePreview(pappl_printer_t* printer, const PageDots& page);

// Adds the printer's settings page and preview image to the web interface.
void AddPrinterPages(pappl_printer_t* printer, void* data);

}  // namespace app
