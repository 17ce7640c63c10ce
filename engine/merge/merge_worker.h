#pragma once
// The body of the worker thread that runs a merge behind the progress dialog. It never touches
// a window itself: the bar goes through the ProgressTarget, the result boxes through the
// Notifier, pause and terminate come in through the RunControl.
#include <functional>

#include "engine/merge/merge_job.h"
#include "engine/notifier.h"
#include "engine/progress_target.h"
#include "engine/worker_outcome.h"
#include "platform/run_control.h"

namespace qtxfs {

// Runs the job with `progress` as its bar, then:
// - success: calls stopClock, clears the activity text (progress.Show(u"")) and shows
//   "Files have been merged successfully." (caption "INFO", information icon);
// - failure: calls stopClock and shows "Failed to merge files." ("ERROR", error icon) and then
//   the job's error text ("ERROR MESSAGE", error icon);
// - cancelled through `control`: returns at once, showing nothing and leaving the clock alone.
// The caller closes the progress dialog (with OK) after Succeeded or Failed; after Cancelled
// the terminate handler owns the dialog. The job keeps the progress target until Reset.
WorkerOutcome RunMergeWorker(MergeJob& job, ProgressTarget& progress, Notifier& notifier, RunControl& control,
                             const std::function<void()>& stopClock = {});

}  // namespace qtxfs
