// PAPPL drivers: one per product, with what the product's selection records allow.
#pragma once

#include <pappl/pappl.h>

#include <vector>

namespace app {

std::vector<pappl_pr_driver_t>& DriverList();

// Fills the driver data of a new printer from its product's capabilities.
bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void* context);

// Vendor attributes: the product's own settings, offered on the printer's
// defaults page and as job attributes.
extern const char* const kHalftoningAttr;  // "tarvisk-halftoning": auto, scatter, pattern
extern const char* const kIntensityAttr;   // "tarvisk-intensity": -2..2
// The drivers' own document format: what the device writer produces.  Raw
// documents of it are refused; it exists so that our PNG reader is chosen.
extern const char* const kDriverFormat;
bool RefuseRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

}  // namespace app
