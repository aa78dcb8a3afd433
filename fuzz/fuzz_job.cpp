// Fuzzes whole jobs through the exports.  A small decoder turns the input
// into a plan (job_plan.h): up to three configurations, recipes for input
// rows, palettes and output records, the QueryRelease answers and a list of
// calls in any order, so that short inputs reach every input format, palette
// pages, split resolution, colour adjustment, save and restore, a second
// configuration inside a job, calls out of order, hostile output records and
// diagnostics (switched on through the table hook, files in a temporary
// directory).
//
// The plan runs twice: once with its own QueryRelease answers, once with the
// opposite answers (and, when the plan asks, with every block moved when it
// is locked).  Both runs must give the same statuses and the same bits.
// Every output buffer is exactly as long as the configured row, and after
// every row handed back the host checks that the reported range lies inside
// the row and that no bit is set outside it.  Every status is one of the
// documented ones or one the host's callbacks answered, and NxMemoryReq and
// NxSetConfiguration agree on every record.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "job_plan.h"
#include "platform/platform.h"

namespace {

// One directory per process, removed at exit (kept in static storage that
// outlives the exit handlers).
const char* DiagnosticsDirectory() {
  static char directory[256];
  if (!directory[0]) {
    const std::string pattern = (std::filesystem::temp_directory_path() / "tarvisk-fuzz-XXXXXX").string();
    if (pattern.size() >= sizeof directory) std::abort();
    std::memcpy(directory, pattern.c_str(), pattern.size() + 1);
    if (!mkdtemp(directory)) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(directory, ignored);
    });
  }
  return directory;
}

void ClearDirectory(const std::string& directory) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

// Diagnostics switches and the base path go in through the table hook; the
// World reads them when it is created.
void InstallDiagnostics(const jobplan::Plan& plan) {
  namespace hooks = tarvisk::testhooks;
  hooks::RestoreTables();
  if (!plan.diagnostics) return;
  const uint8_t switches[2] = {plan.diagnosticSwitches, 0};
  hooks::ReplaceTable(995, switches, sizeof switches);
  const std::string base = std::string(DiagnosticsDirectory()) + "/job";
  std::string table(1, char(base.size()));
  table += base;
  table.push_back('\0');
  hooks::ReplaceTable(996, table.data(), uint32_t(table.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const jobplan::Plan plan = jobplan::Decode(data, size);
  InstallDiagnostics(plan);
  const jobplan::Trace first = jobplan::Run(plan);
  if (std::getenv("TARVISK_FUZZ_TRACE")) {
    // For whoever reproduces a finding: the calls and what they answered.
    for (size_t i = 0; i < first.statuses.size(); ++i) std::fprintf(stderr, "%d ", first.statuses[i]);
    std::fprintf(stderr, "\n%zu output bytes\n", first.bits.size());
  }
  if (plan.diagnostics) ClearDirectory(DiagnosticsDirectory());
  tarvisk::testhooks::SetMoveOnLock(plan.moveOnLock);
  const jobplan::Trace second = jobplan::Run(plan, &first);
  tarvisk::testhooks::SetMoveOnLock(false);
  if (plan.diagnostics) ClearDirectory(DiagnosticsDirectory());
  tarvisk::testhooks::RestoreTables();
  if (first.statuses != second.statuses || first.bits != second.bits) __builtin_trap();  // release changed the job
  return 0;
}
