#include "engine/split/split_worker.h"

#include "engine/split/split_job.h"

namespace qtxfs {

WorkerOutcome RunSplitWorker(SplitJob& job, const SplitOptions& options, Notifier& notifier, ProgressTarget& progress,
                             RunControl& control, const std::function<void()>& stopClock) {
    const bool counting = options.mode == SplitMode::CountLines;
    const bool ok = job.Run(options, SplitRunContext{&control, &notifier, &progress});
    if (job.WasCancelled() || control.IsCancelled()) {
        job.ResetAfterRun();
        job.ClearLineCount();
        progress.Clear();
        return WorkerOutcome::Cancelled;
    }
    if (stopClock) stopClock();
    if (ok) {
        progress.Show(u"");
        if (!counting) notifier.ShowBox(u"INFO", u"File has been splitted successfully.", BoxIcon::Information);
    } else {
        notifier.ShowBox(u"ERROR",
                         counting ? u"Failed to estimate number of lines of the file." : u"Failed to split the file.",
                         BoxIcon::Error);
        notifier.ShowBox(u"ERROR MESSAGE", job.LastErrorText(), BoxIcon::Error);
    }
    return ok ? WorkerOutcome::Succeeded : WorkerOutcome::Failed;
}

}  // namespace qtxfs
