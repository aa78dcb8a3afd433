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
#include <vector>

#include "job_plan.h"
#include "config/config.h"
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

constexpr uint16_t kMatrixLevelsTable = 101;

// Every supported record of the selection table with another halftone method.
void InstallSelection(int method) {
  constexpr size_t kRecordBytes = 9, kMethodByte = 4, kColourTableByte = 0;
  tarvisk::TableHandle table = nullptr;
  const void* bytes = nullptr;
  if (tarvisk::FindTable(tarvisk::kTableType, tarvisk::kSelectionTableId, &table) != 0) std::abort();
  if (tarvisk::LockTable(table, &bytes) != 0) std::abort();
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + tarvisk::TableSize(table));
  tarvisk::UnlockTable(table);
  tarvisk::FreeTable(table);
  for (size_t at = 0; at + kRecordBytes <= copy.size(); at += kRecordBytes)
    if (copy[at + kColourTableByte]) copy[at + kMethodByte] = static_cast<uint8_t>(method);
  tarvisk::testhooks::ReplaceTable(tarvisk::kSelectionTableId, copy.data(), static_cast<uint32_t>(copy.size()));
  // The threshold matrix of methods 2 and 3 is not shipped: a stand-in of
  // the same shape (period 128, then 128 rows of 128 thresholds) lets them run.
  constexpr uint32_t kPeriod = 128;
  std::vector<uint8_t> matrix = {kPeriod - 1, kPeriod, 0, 37, 77};
  for (uint32_t y = 0; y < kPeriod; ++y)
    for (uint32_t x = 0; x < kPeriod; ++x) matrix.push_back(static_cast<uint8_t>((x * 97 + y * 57 + (x ^ y) * 13) & 0xFF));
  tarvisk::testhooks::ReplaceTable(kMatrixLevelsTable, matrix.data(), static_cast<uint32_t>(matrix.size()));
}

// Tables the plan replaces go in through the table hook: the selection
// records, and the diagnostics switches and base path, which the World reads
// when it is created.
void InstallTables(const jobplan::Plan& plan) {
  namespace hooks = tarvisk::testhooks;
  hooks::RestoreTables();
  if (plan.selectionMethod >= 0) InstallSelection(plan.selectionMethod);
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
  InstallTables(plan);
  namespace hooks = tarvisk::testhooks;
  hooks::FailAllocationAfter(plan.failAllocationAfter);
  const jobplan::Trace first = jobplan::Run(plan);
  hooks::FailAllocationAfter(-1);
  if (std::getenv("TARVISK_FUZZ_TRACE")) {
    // For whoever reproduces a finding: the calls and what they answered.
    for (size_t i = 0; i < first.statuses.size(); ++i) std::fprintf(stderr, "%d ", first.statuses[i]);
    std::fprintf(stderr, "\n%zu output bytes\n", first.bits.size());
    for (const jobplan::ConfigRecipe& recipe : plan.configs) {
      Configuration record;
      std::vector<DyeDescriptor> dyes;
      jobplan::Build(recipe, &record, &dyes);
      NxRefusal why;
      std::fprintf(stderr, "set-up: %d %s %s\n", NxExplainConfiguration(&record, &why), why.field, why.rule);
    }
  }
  if (plan.diagnostics) ClearDirectory(DiagnosticsDirectory());
  // Moving blocks allocates: not while an allocation is made to fail.
  hooks::SetMoveOnLock(plan.moveOnLock && plan.failAllocationAfter < 0);
  hooks::FailAllocationAfter(plan.failAllocationAfter);
  const jobplan::Trace second = jobplan::Run(plan, &first);
  hooks::FailAllocationAfter(-1);
  hooks::SetMoveOnLock(false);
  if (plan.diagnostics) ClearDirectory(DiagnosticsDirectory());
  hooks::RestoreTables();
  if (first.statuses != second.statuses || first.bits != second.bits) __builtin_trap();  // release changed the job
  return 0;
}
