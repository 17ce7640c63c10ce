#pragma once
// The worker routine of a count or split of standard input, as RunSplitWorker is a file's.
#include "engine/progress_target.h"
#include "engine/split/split_options.h"
#include "engine/split/split_outcome.h"
#include "platform/run_control.h"

namespace qtxfs {

class SplitJob;

// Runs SplitJob::RunStream over the descriptor and returns how it went; a cancelled run leaves
// the job reset as RunSplitWorker leaves it.
SplitOutcome RunStreamWorker(SplitJob& job, const SplitOptions& options, int descriptor, ProgressTarget& progress,
                             RunControl& control);

}  // namespace qtxfs
