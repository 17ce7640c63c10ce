#pragma once
// The worker routine of a split or line count: what the progress dialog's worker thread runs.
#include <functional>

#include "engine/progress_target.h"
#include "engine/split/split_options.h"
#include "engine/split/split_outcome.h"
#include "platform/run_control.h"

namespace qtxfs {

class SplitJob;

// Runs the job with the options, reporting to the progress target and controlled by the run
// control, and returns how it went; the caller tells the user. A run that succeeds empties the
// activity text. When control is cancelled (at the next window or sub-file) the run stops
// writing at once and the job is reset as after a terminate: ResetAfterRun and the line count
// cleared. Pause parks the worker at its next window. Blocks until the run ends; call it on the
// worker thread. stopClock, when given, runs once the run is over (the dialog's elapsed time
// stops there); not after a cancel.
SplitOutcome RunSplitWorker(SplitJob& job, const SplitOptions& options, ProgressTarget& progress, RunControl& control,
                            const std::function<void()>& stopClock = {});
// The same for a count or split of a stream that cannot seek (standard input): SplitJob::RunStream
// over the descriptor.
SplitOutcome RunStreamWorker(SplitJob& job, const SplitOptions& options, int descriptor, ProgressTarget& progress,
                             RunControl& control);

}  // namespace qtxfs
