/*
 * Builds the PAPPL system the server runs from the command's options. SystemCallback settles the
 * state directory, port and log, creates the system, then gives it listeners, drivers and image
 * filters before it loads the saved printers, since these need their drivers. The save callback
 * and the job scheduler come last. The directory and state file names live in globals, because
 * StateDirectory and the save callback use them after SystemCallback returns. A null result means
 * that the server cannot start.
 */
#include "server.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drivers.h"
#include "image_filter.h"
#include "preview.h"
#include "scheduler.h"

namespace app {

const char* const kVersion = "0.5.0";
const char* const kFooterHtml = "Tarvisk printer application &middot; halftoning by the Tarvisk imaging library.";
const char* const kStateOption = "state-directory";

namespace {

constexpr const char* kName = "Tarvisk Printer App";
constexpr int kDefaultPort = 8631;

std::string gStateDirectory;
std::string gStateFile;

// An empty variable counts as unset. With HOME=/home/u and no XDG_STATE_HOME the result is
// /home/u/.local/state/tarvisk-printer-app.
std::string DefaultStateDirectory() {
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) return std::string(x) + "/tarvisk-printer-app";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/state/tarvisk-printer-app";
  return "/var/lib/tarvisk-printer-app";
}

bool MakeDirectories(const std::string& path) {
  // Makes each parent in turn: "/a/b" stops at i = 2 for "/a" and at i = 4 for "/a/b". Starting at
  // 1 skips the leading slash.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes back for a plain file, so the path itself is checked at the end.
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

pappl_loglevel_t LogLevel(const char* name) {
  const std::string v = name ? name : "info";
  if (v == "debug") return PAPPL_LOGLEVEL_DEBUG;
  if (v == "warn") return PAPPL_LOGLEVEL_WARN;
  if (v == "error") return PAPPL_LOGLEVEL_ERROR;
  if (v == "fatal") return PAPPL_LOGLEVEL_FATAL;
  return PAPPL_LOGLEVEL_INFO;
}

bool SaveState(pappl_system_t* system, void* data) {
  return papplSystemSaveState(system, static_cast<const char*>(data));
}

}  // namespace

const std::string& StateDirectory() { return gStateDirectory; }

pappl_system_t* SystemCallback(int numOptions, cups_option_t* options, void* data) {
  (void)data;
  const char* state = cupsGetOption(kStateOption, numOptions, options);
  // An empty option counts as none. Trailing slashes are then cut, so "/srv/p//" becomes "/srv/p",
  // but a lone "/" stays.
  gStateDirectory = state && *state ? state : DefaultStateDirectory();
  while (gStateDirectory.size() > 1 && gStateDirectory.back() == '/') gStateDirectory.pop_back();
  const std::string spool = gStateDirectory + "/spool";
  if (!MakeDirectories(gStateDirectory) || !MakeDirectories(spool)) {
    std::fprintf(stderr, "tarvisk-printer-app: cannot make the state directory %s: %s\n", gStateDirectory.c_str(),
                 std::strerror(errno));
    return nullptr;
  }
  gStateFile = gStateDirectory + "/printers.state";

  int port = kDefaultPort;
  if (const char* p = cupsGetOption("server-port", numOptions, options)) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // An empty string needs its own test, as strtol leaves end at its terminator and returns 0.
    // "80x" fails on the x, "70000" on the range.
    if (!*p || *end || v < 0 || v > 65535) {
      std::fprintf(stderr, "tarvisk-printer-app: bad server-port '%s' (0..65535).\n", p);
      return nullptr;
    }
    port = static_cast<int>(v);
  }
  const char* logFile = cupsGetOption("log-file", numOptions, options);
  const std::string log = logFile ? logFile : gStateDirectory + "/server.log";
  const char* listen = cupsGetOption("listen-hostname", numOptions, options);

  const pappl_soptions_t soptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE |
                                    PAPPL_SOPTIONS_WEB_LOG | PAPPL_SOPTIONS_NO_TLS;
  pappl_system_t* system = papplSystemCreate(soptions, kName, port, nullptr, spool.c_str(), log.c_str(),
                                             LogLevel(cupsGetOption("log-level", numOptions, options)), nullptr,
                                             false);
  if (!system) return nullptr;
  // Loopback only unless another listening address is asked for.
  papplSystemAddListeners(system, listen ? listen : "localhost");
  papplSystemSetHostName(system, "localhost");
  // A reference, not a copy: PAPPL keeps the array's address after this function returns.
  std::vector<pappl_pr_driver_t>& drivers = DriverList();
  papplSystemSetPrinterDrivers(system, static_cast<int>(drivers.size()), drivers.data(), nullptr, AddPrinterPages,
                               DriverCallback, nullptr);
  // PNG and JPEG go through our readers: registered for the drivers' own
  // format, they are found before PAPPL's readers of the same types.
  papplSystemAddMIMEFilter(system, "image/png", kDriverFormat, FilterPng, nullptr);
  papplSystemAddMIMEFilter(system, "image/jpeg", kDriverFormat, FilterJpeg, nullptr);
  papplSystemSetFooterHTML(system, kFooterHtml);
  pappl_version_t version{};
  std::snprintf(version.name, sizeof version.name, "%s", kName);
  std::snprintf(version.sversion, sizeof version.sversion, "%s", kVersion);
  papplSystemSetVersions(system, 1, &version);
  // The result is not checked, so a first start without a state file goes on with no printers.
  papplSystemLoadState(system, gStateFile.c_str());
  // The callback gets the characters of gStateFile, so the string must not change while the system
  // lives.
  papplSystemSetSaveCallback(system, SaveState, const_cast<char*>(gStateFile.c_str()));
  // The thread waits until the system runs, so it can be started before PAPPL's main loop.
  StartScheduler(system);
  return system;
}

void Usage(void* data) {
  (void)data;
  // The defaults in this text are written by hand: 8631 must match kDefaultPort, and server.log
  // the name used in SystemCallback.
  std::puts("Usage: tarvisk-printer-app SUB-COMMAND [OPTIONS] [FILES]\n"
            "A driverless (IPP Everywhere) printer for every Tarvisk product.\n\n"
            "Sub-commands: add, autoadd, cancel, default, delete, devices, drivers, jobs, modify,\n"
            "              options, printers, server, shutdown, status, submit.\n\n"
            "Options:\n"
            "  --state DIR               keep printers, spool, log and previews in DIR\n"
            "                            (default $XDG_STATE_HOME/tarvisk-printer-app)\n"
            "  -o server-port=N          listen on port N (default 8631; 0 picks a free port)\n"
            "  -o listen-hostname=NAME   listen on NAME instead of localhost\n"
            "  -o log-level=LEVEL        debug, info, warn, error\n"
            "  -o log-file=FILE          log to FILE ('-' standard error; default DIR/server.log)\n"
            "  -d PRINTER, -m DRIVER, -v DEVICE-URI, -o NAME=VALUE   as PAPPL's sub-commands take them");
}

}  // namespace app
