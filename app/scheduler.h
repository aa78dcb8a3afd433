// One job at a time per printer.
//
// PAPPL 1.3 starts the next pending job from every thread that ends a job or
// receives one, and two of them can start jobs at the same moment: the same
// job twice, or two jobs on one device.  So while a printer is busy it holds
// its new jobs, and one thread of ours releases the oldest held job only when
// none of the printer's jobs is pending or processing.  A job thread that
// still finds its job already started returns from the job without printing.
#pragma once

#include <pappl/pappl.h>

namespace app {

// Starts the thread that releases the jobs of every printer of the system.
void StartScheduler(pappl_system_t* system);
// True the first time a job is started; false for a second thread on it.
bool ClaimJob(pappl_job_t* job);

}  // namespace app
