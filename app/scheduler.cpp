#include "scheduler.h"

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace app {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(5);

std::mutex gClaimLock;
std::set<std::pair<int, int>> gClaimed;  // (printer id, job id) of every job this server started

std::pair<int, int> KeyOf(pappl_job_t* job) {
  return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
}

bool Claimed(pappl_job_t* job) {
  std::lock_guard<std::mutex> hold(gClaimLock);
  return gClaimed.count(KeyOf(job)) != 0;
}

struct Scan {
  bool busy = false;           // a job is pending (released) or processing
  pappl_job_t* oldest = nullptr;  // the held job with the lowest id
};

void ScanJob(pappl_job_t* job, void* data) {
  Scan& scan = *static_cast<Scan*>(data);
  switch (papplJobGetState(job)) {
    case IPP_JSTATE_PENDING:
      scan.busy = true;
      break;
    case IPP_JSTATE_PROCESSING:
    case IPP_JSTATE_STOPPED:
      // A job that reads "processing" but was not started by this server is
      // one a stopped server left behind: nothing prints it.
      if (Claimed(job)) scan.busy = true;
      break;
    case IPP_JSTATE_HELD:
      if (!scan.oldest || papplJobGetID(job) < papplJobGetID(scan.oldest)) scan.oldest = job;
      break;
    default:
      break;
  }
}

// Busy: new jobs wait, held.  Idle with held jobs: the oldest starts.  Idle
// with none: new jobs are taken as they come, so that a raster document,
// which PAPPL prints while it arrives, is accepted.
void ReleaseNext(pappl_printer_t* printer, void*) {
  Scan scan;
  papplPrinterIterateActiveJobs(printer, ScanJob, &scan, 1, 0);
  const bool holding = papplPrinterIsHoldingNewJobs(printer);
  if (scan.busy || scan.oldest) {
    if (!holding) papplPrinterHoldNewJobs(printer);
    if (!scan.busy) papplJobRelease(scan.oldest, nullptr);
  } else if (holding) {
    papplPrinterReleaseHeldNewJobs(printer, nullptr);
  }
}

}  // namespace

void StartScheduler(pappl_system_t* system) {
  std::thread([system] {
    while (!papplSystemIsRunning(system)) std::this_thread::sleep_for(kPoll);
    while (papplSystemIsRunning(system) && !papplSystemIsShutdown(system)) {
      papplSystemIteratePrinters(system, ReleaseNext, nullptr);
      std::this_thread::sleep_for(kPoll);
    }
  }).detach();
}

bool ClaimJob(pappl_job_t* job) {
  std::lock_guard<std::mutex> hold(gClaimLock);
  return gClaimed.insert(KeyOf(job)).second;
}

}  // namespace app
