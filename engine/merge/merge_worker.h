#pragma once
// The body of the worker thread that runs a merge behind the progress dialog or in qtxfs. It
// never touches a window itself: the bar goes through the ProgressTarget, pause and terminate
// come in through the RunControl, and how the run went comes back as the outcome.
#include <functional>

#include "engine/merge/merge_job.h"
#include "engine/merge/merge_outcome.h"
#include "engine/progress_target.h"
#include "platform/run_control.h"

namespace qtxfs {

// Runs the job with `progress` as its bar and returns how it went:
// - success: calls stopClock and clears the activity text (progress.Show(u""));
// - failure: calls stopClock; the outcome holds the job's error (text, and system error and
//   file where a system call failed);
// - cancelled through `control`: returns at once, leaving the clock alone.
// A cancel while the sub-files are being deleted leaves a complete merge: that is a success,
// with deletionStopped set; so are failed deletions, listed in failedDeletions. The job keeps
// the progress target until Reset.
MergeOutcome RunMergeWorker(MergeJob& job, ProgressTarget& progress, RunControl& control,
                            const std::function<void()>& stopClock = {});

}  // namespace qtxfs
