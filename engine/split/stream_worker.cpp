#include "engine/split/stream_worker.h"

#include "engine/split/split_job.h"

namespace qtxfs {

SplitOutcome RunStreamWorker(SplitJob& job, const SplitOptions& options, int descriptor, ProgressTarget& progress,
                             RunControl& control) {
    const bool ok = job.RunStream(options, descriptor, SplitRunContext{&control, &progress});
    SplitOutcome outcome;
    if (job.WasCancelled() || control.IsCancelled()) {
        job.ResetAfterRun();
        job.ClearLineCount();
        progress.Clear();
        outcome.kind = OutcomeKind::Cancelled;
        return outcome;
    }
    if (ok) {
        progress.Show(u"");
        outcome.kind = OutcomeKind::Succeeded;
        return outcome;
    }
    outcome.FailWith(job);
    return outcome;
}

}  // namespace qtxfs
