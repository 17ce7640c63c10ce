#pragma once
// The worker routine of a split or line count: what the progress dialog's worker thread runs.
#include <functional>

#include "engine/notifier.h"
#include "engine/progress_target.h"
#include "engine/split/split_options.h"
#include "engine/worker_outcome.h"
#include "platform/run_control.h"

namespace qtxfs {

class SplitJob;

// Runs the job with the options, reporting to the progress target and controlled by the run
// control, then tells the user how it went through the notifier:
//   - a split that succeeds: empties the activity text and shows "File has been splitted
//     successfully." ("INFO"); a line count that succeeds shows nothing (the caller shows
//     the count);
//   - a failure: "Failed to split the file." or "Failed to estimate number of lines of the
//     file." ("ERROR"), then the job's last error text ("ERROR MESSAGE").
// When control is cancelled (at the next window or sub-file) the run stops writing at once,
// shows no box, and the job is reset as after a terminate: ResetAfterRun and the line count
// cleared. Pause parks the worker at its next window. Blocks until the run ends; call it on the
// worker thread. stopClock, when given, runs once the run is over and before any box (the dialog's
// elapsed time stops there); not after a cancel.
WorkerOutcome RunSplitWorker(SplitJob& job, const SplitOptions& options, Notifier& notifier, ProgressTarget& progress,
                             RunControl& control, const std::function<void()>& stopClock = {});

}  // namespace qtxfs
