#include "engine/split_worker.h"

#include "engine/split_job.h"

namespace qtxfs {

WorkerOutcome RunSplitWorker(SplitJob& job, Notifier& notifier, ProgressTarget& progress, RunControl& control) {
    job.SetProgressTarget(&progress);
    job.SetRunControl(&control);
    job.SetNotifier(&notifier);
    const bool counting = job.GetMode() == SplitMode::CountLines;
    const bool ok = job.Run();
    if (job.WasCancelled() || control.IsCancelled()) {
        job.ResetAfterRun();
        job.ClearLineCount();
        return WorkerOutcome::Cancelled;
    }
    if (ok) {
        progress.Show(u"");
        if (!counting) notifier.ShowBox(u"INFO", u"File has been splitted successfully.", BoxIcon::Information);
    } else {
        notifier.ShowBox(u"ERROR",
                         counting ? u"Failed to estimate number of lines of the file." : u"Failed to split the file.",
                         BoxIcon::Error);
        notifier.ShowBox(u"ERROR MESSAGE", job.GetMessage(), BoxIcon::Error);
    }
    job.SetRunControl(nullptr);
    job.SetNotifier(nullptr);
    return ok ? WorkerOutcome::Succeeded : WorkerOutcome::Failed;
}

}  // namespace qtxfs
