// The server's system: loopback listeners, the state directory, the web pages.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace app {

extern const char* const kVersion;
extern const char* const kFooterHtml;
extern const char* const kStateOption;  // "state-directory"

// The state directory the server was started with.
const std::string& StateDirectory();

pappl_system_t* SystemCallback(int numOptions, cups_option_t* options, void* data);
void Usage(void* data);

}  // namespace app
