#include "ui/progress/worker_link.h"

namespace qtxfs::ui {

WorkerLink::WorkerLink() { control_.Reset(); }

void WorkerLink::Start(std::uint32_t n) {
    if (control_.IsCancelled()) return;
    position_.store(0, std::memory_order_relaxed);
    emit RangeSet(n);
}

void WorkerLink::Step() {
    position_.fetch_add(1, std::memory_order_relaxed);
    // Only the first step after the bar was last drawn posts; the rest ride along.
    if (!stepsPosted_.exchange(true, std::memory_order_acq_rel) && !control_.IsCancelled()) emit StepsPending();
}

void WorkerLink::Clear() {
    if (control_.IsCancelled()) return;
    position_.store(0, std::memory_order_relaxed);
    emit RangeSet(0);
}

void WorkerLink::Show(std::u16string_view text) {
    if (control_.IsCancelled() || text == lastActivity_) return;
    lastActivity_.assign(text);
    emit ActivityChanged(QString::fromStdU16String(lastActivity_));
}

void WorkerLink::ShowBox(std::u16string_view caption, std::u16string_view text, BoxIcon icon) {
    // A paused worker waits here first, so no box appears over the Terminate question.
    if (!control_.Checkpoint()) return;
    std::unique_lock lock(boxMutex_);
    boxOpen_ = true;
    emit BoxRequested(QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())),
                      QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), static_cast<int>(icon));
    boxDone_.wait(lock, [this] { return !boxOpen_ || control_.IsCancelled(); });
}

void WorkerLink::StopElapsedTimer() {
    if (!control_.IsCancelled()) emit TimerStopRequested();
}

void WorkerLink::BoxDismissed() {
    {
        std::lock_guard lock(boxMutex_);
        boxOpen_ = false;
    }
    boxDone_.notify_all();
}

void WorkerLink::Cancel() {
    control_.Cancel();
    {
        std::lock_guard lock(boxMutex_);  // no lost wake-up between the worker's test and its wait
    }
    boxDone_.notify_all();
}

std::uint32_t WorkerLink::TakeSteps() {
    stepsPosted_.store(false, std::memory_order_release);
    return position_.load(std::memory_order_relaxed);
}

}  // namespace qtxfs::ui
