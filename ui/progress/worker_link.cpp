#include "ui/progress/worker_link.h"

#include "engine/split/delivery_result.h"
#include "ui/progress/delivery_text.h"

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

void WorkerLink::Detail(const ProgressDetail& detail) {
    bool post = false;
    {
        std::lock_guard lock(detailMutex_);
        detail_ = detail;
        post = !detailPosted_;
        detailPosted_ = true;
    }
    if (post && !control_.IsCancelled()) emit DetailPending();
}

ProgressDetail WorkerLink::TakeDetail() {
    std::lock_guard lock(detailMutex_);
    detailPosted_ = false;
    return detail_;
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

void WorkerLink::ShowDelivery(std::u16string_view text) {
    if (control_.IsCancelled()) return;
    std::lock_guard lock(deliveryMutex_);
    if (text == lastDeliveryActivity_) return;
    lastDeliveryActivity_.assign(text);
    emit DeliveryActivityChanged(QString::fromStdU16String(lastDeliveryActivity_));
}

void WorkerLink::ReportDelivery(const DeliveryResult& result) {
    // After a cancel the dialog is closing: the files left in the queue need no line there.
    if (control_.IsCancelled()) return;
    const bool delivered = result.state == DeliveryState::Delivered;
    emit DeliveryReported(static_cast<int>(result.channel), delivered,
                          delivered ? QString() : DeliveryFailureLine(result));
}

namespace {
// What a box answers when a cancel closes it before the user chose.
BoxAnswer NothingChosen(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Ok: return BoxAnswer::Ok;
        case BoxButtons::YesNo: return BoxAnswer::No;
        case BoxButtons::ReplaceCancel:
        case BoxButtons::ReplaceCancelDontAsk: return BoxAnswer::Cancel;
        case BoxButtons::SendAgainClose: return BoxAnswer::Close;
        case BoxButtons::RepairFirstCancel: return BoxAnswer::Cancel;
    }
    return BoxAnswer::Ok;
}

QString FromWide(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

BoxAnswer WorkerLink::ShowBox(std::u16string_view caption, std::u16string_view text, BoxIcon icon, BoxButtons buttons,
                              std::u16string_view details) {
    // A paused worker waits here first, so no box appears over the Terminate question.
    if (!control_.Checkpoint()) return NothingChosen(buttons);
    std::unique_lock lock(boxMutex_);
    boxOpen_ = true;
    boxAnswer_ = NothingChosen(buttons);
    emit BoxRequested(FromWide(caption), FromWide(text), static_cast<int>(icon), static_cast<int>(buttons),
                      FromWide(details));
    boxDone_.wait(lock, [this] { return !boxOpen_ || control_.IsCancelled(); });
    return boxOpen_ ? NothingChosen(buttons) : boxAnswer_;
}

void WorkerLink::StopElapsedTimer() {
    if (!control_.IsCancelled()) emit TimerStopRequested();
}

void WorkerLink::RestartElapsedTimer() {
    if (!control_.IsCancelled()) emit TimerRestartRequested();
}

void WorkerLink::StartDeliveryRound() {
    if (!control_.IsCancelled()) emit DeliveryRoundStarted();
}

void WorkerLink::BoxDismissed(BoxAnswer answer) {
    {
        std::lock_guard lock(boxMutex_);
        boxOpen_ = false;
        boxAnswer_ = answer;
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
