// PNG documents, read here rather than by PAPPL's own loader: a damaged file
// ends its job as aborted with the decoder's reason, and the pixels go on to
// PAPPL's image placement and then the raster callbacks like any image.
#pragma once

#include <pappl/pappl.h>

namespace app {

bool FilterPng(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace app
