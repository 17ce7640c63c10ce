#include "engine/split_worker.h"

#include "engine/split_job.h"

namespace qtxfs {
namespace {

// The job holds the caller's run control and notifier only while this worker runs; they belong
// to the dialog and may be gone before the next run, so every way out lets go of them.
class RunBindings {
public:
    RunBindings(SplitJob& job, RunControl& control, Notifier& notifier) : job_(job) {
        job_.SetRunControl(&control);
        job_.SetNotifier(&notifier);
    }
    ~RunBindings() {
        job_.SetRunControl(nullptr);
        job_.SetNotifier(nullptr);
    }
    RunBindings(const RunBindings&) = delete;
    RunBindings& operator=(const RunBindings&) = delete;

private:
    SplitJob& job_;
};

}  // namespace

WorkerOutcome RunSplitWorker(SplitJob& job, Notifier& notifier, ProgressTarget& progress, RunControl& control,
                             const std::function<void()>& stopClock) {
    job.SetProgressTarget(&progress);
    const RunBindings bindings(job, control, notifier);
    const bool counting = job.GetMode() == SplitMode::CountLines;
    const bool ok = job.Run();
    if (job.WasCancelled() || control.IsCancelled()) {
        job.ResetAfterRun();
        job.ClearLineCount();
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
        notifier.ShowBox(u"ERROR MESSAGE", job.GetMessage(), BoxIcon::Error);
    }
    return ok ? WorkerOutcome::Succeeded : WorkerOutcome::Failed;
}

}  // namespace qtxfs
