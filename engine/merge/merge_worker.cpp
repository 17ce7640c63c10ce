#include "engine/merge/merge_worker.h"

namespace qtxfs {

WorkerOutcome RunMergeWorker(MergeJob& job, ProgressTarget& progress, Notifier& notifier, RunControl& control,
                             const std::function<void()>& stopClock) {
    job.SetProgressTarget(&progress);
    const bool ok = job.Run(&control);
    // A cancel during the deletions leaves a finished merge: that is a success.
    if (!ok && control.IsCancelled()) return WorkerOutcome::Cancelled;
    if (stopClock) stopClock();
    if (ok) {
        progress.Show(u"");
        notifier.ShowBox(u"INFO", u"Files have been merged successfully.", BoxIcon::Information);
        return WorkerOutcome::Succeeded;
    }
    notifier.ShowBox(u"ERROR", u"Failed to merge files.", BoxIcon::Error);
    notifier.ShowBox(u"ERROR MESSAGE", job.LastErrorText(), BoxIcon::Error);
    return WorkerOutcome::Failed;
}

}  // namespace qtxfs
