// PNG and JPEG documents, read here rather than by PAPPL's own loaders: a
// damaged or cut-short file ends its job as aborted with the decoder's reason
// (PAPPL's PNG loader repeats a read error for ever, its JPEG loader prints a
// cut-short file with the missing part gray), and the pixels go on to PAPPL's
// image placement and then the raster callbacks like any image.
#pragma once

#include <pappl/pappl.h>

namespace app {

bool FilterPng(pappl_job_t* job, pappl_device_t* device, void* data);
bool FilterJpeg(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace app
