#include "engine/split/split_worker.h"

#include "engine/split/split_job.h"

namespace qtxfs {

namespace {

// How a run that has ended went, and the job left as the next run needs it.
SplitOutcome OutcomeOf(bool ok, SplitJob& job, ProgressTarget& progress, RunControl& control,
                       const std::function<void()>& stopClock) {
    SplitOutcome outcome;
    outcome.deliveries = job.Deliveries();
    outcome.deliveryRecordError = job.DeliveryRecordError();
    if (job.WasCancelled() || control.IsCancelled()) {
        job.ResetAfterRun();
        job.ClearLineCount();
        progress.Clear();
        outcome.kind = OutcomeKind::Cancelled;
        return outcome;
    }
    if (stopClock) stopClock();
    if (ok) {
        progress.Show(u"");
        outcome.kind = OutcomeKind::Succeeded;
        return outcome;
    }
    outcome.FailWith(job);
    return outcome;
}

}  // namespace

SplitOutcome RunSplitWorker(SplitJob& job, const SplitOptions& options, ProgressTarget& progress, RunControl& control,
                            const std::function<void()>& stopClock) {
    const bool ok = job.Run(options, SplitRunContext{&control, &progress});
    return OutcomeOf(ok, job, progress, control, stopClock);
}

SplitOutcome RunStreamWorker(SplitJob& job, const SplitOptions& options, int descriptor, ProgressTarget& progress,
                             RunControl& control) {
    const bool ok = job.RunStream(options, descriptor, SplitRunContext{&control, &progress});
    return OutcomeOf(ok, job, progress, control, {});
}

}  // namespace qtxfs
