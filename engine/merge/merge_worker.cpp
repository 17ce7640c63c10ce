#include "engine/merge/merge_worker.h"

namespace qtxfs {

MergeOutcome RunMergeWorker(MergeJob& job, ProgressTarget& progress, RunControl& control,
                            const std::function<void()>& stopClock) {
    job.SetProgressTarget(&progress);
    const bool ok = job.Run(&control);
    MergeOutcome outcome;
    // A cancel during the deletions leaves a finished merge: that is a success.
    if (!ok && control.IsCancelled()) {
        outcome.kind = OutcomeKind::Cancelled;
        return outcome;
    }
    if (stopClock) stopClock();
    if (ok) {
        progress.Show(u"");
        outcome.kind = OutcomeKind::Succeeded;
        outcome.deletedCount = job.DeletedCount();
        outcome.deletionStopped = job.DeletionStopped();
        if (job.DeleteSubFiles()) {
            outcome.deletedPaths = job.DeletedPaths();
            outcome.failedDeletions = job.FailedDeletions();
        }
        return outcome;
    }
    outcome.FailWith(job);
    return outcome;
}

}  // namespace qtxfs
