// tarvisk-printer-app: an IPP Everywhere printer for every Tarvisk product,
// on PAPPL's main loop (server, add, drivers, submit, jobs, status, shutdown...).
#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "drivers.h"
#include "server.h"

// Builds with the leak checker: PAPPL 1.3 keeps blocks of its system (its
// UUID, options, the printers' attributes) to the end of the process, and
// libcups's option parser loses one; the check is for the application's own.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libpappl.so\nleak:cupsAddOption\n";
}

int main(int argc, char* argv[]) {
  // "--state DIR" is ours; PAPPL takes it as the option state-directory=DIR.
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--state" && i + 1 < argc) {
      words.push_back("-o");
      words.push_back(std::string(app::kStateOption) + "=" + argv[++i]);
    } else if (a.rfind("--state=", 0) == 0) {
      words.push_back("-o");
      words.push_back(std::string(app::kStateOption) + "=" + a.substr(8));
    } else {
      words.push_back(a);
    }
  }
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);

  std::vector<pappl_pr_driver_t>& drivers = app::DriverList();
  return papplMainloop(static_cast<int>(words.size()), args.data(), app::kVersion, app::kFooterHtml,
                       static_cast<int>(drivers.size()), drivers.data(), nullptr, app::DriverCallback, nullptr,
                       nullptr, app::SystemCallback, app::Usage, nullptr);
}
