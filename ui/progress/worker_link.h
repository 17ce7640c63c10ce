#pragma once
// The worker's side of the progress dialog: the ProgressTarget a running job (and its delivery
// thread) reports to, the boxes its port shows from the job's outcome, and the RunControl the
// dialog steers it with. Nothing here blocks on the user-interface thread: progress travels as
// queued signals, and a box waits on the link's own condition, which a cancel releases, so the
// dialog can always join the worker.
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/progress_target.h"
#include "platform/run_control.h"
#include "ui/common/message_box.h"

namespace qtxfs::ui {

class WorkerLink : public QObject, public ProgressTarget {
    Q_OBJECT
public:
    WorkerLink();

    RunControl& Control() { return control_; }

    // ProgressTarget (worker thread). Steps are coalesced: one signal per burst.
    void Start(std::uint32_t n) override;
    void Step() override;
    void Clear() override;
    void Show(std::u16string_view text) override;
    // Coalesced like the steps: the dialog shows the latest report when it gets to it.
    void Detail(const ProgressDetail& detail) override;
    // ProgressTarget (delivery thread, beside the worker).
    void ShowDelivery(std::u16string_view text) override;
    void ReportDelivery(const DeliveryResult& result) override;

    // Worker thread: shows a box over the dialog and returns the answer once it is dismissed;
    // after a cancel at once, with the answer that chooses nothing (No, Cancel, Close).
    BoxAnswer ShowBox(std::u16string_view caption, std::u16string_view text, BoxIcon icon,
                      BoxButtons buttons = BoxButtons::Ok, std::u16string_view details = {});

    // Worker thread: the run is over, stop counting the elapsed time.
    void StopElapsedTimer();
    // Worker thread: more work follows the run (sending again): count the time afresh.
    void RestartElapsedTimer();
    // Worker thread: a new round of delivery starts (sending again): what the last one delivered
    // and failed is no longer the news.
    void StartDeliveryRound();

    // User-interface thread: the user dismissed the box of the latest BoxRequested.
    void BoxDismissed(BoxAnswer answer = BoxAnswer::Ok);
    // User-interface thread: stop for good and release a waiting box.
    void Cancel();
    // User-interface thread: the bar position the coalesced steps have reached.
    std::uint32_t TakeSteps();
    // User-interface thread: the latest bytes and parts reported.
    ProgressDetail TakeDetail();

signals:
    void RangeSet(quint32 maximum);
    void StepsPending();
    void DetailPending();
    void ActivityChanged(const QString& text);
    void BoxRequested(const QString& caption, const QString& text, int icon, int buttons, const QString& details);
    void TimerStopRequested();
    void TimerRestartRequested();
    void DeliveryActivityChanged(const QString& text);
    void DeliveryRoundStarted();
    // channel: a DeliveryChannel; failureLine: empty for a delivered file.
    void DeliveryReported(int channel, bool delivered, const QString& failureLine);

private:
    RunControl control_;
    std::atomic<std::uint32_t> position_{0};
    std::atomic<bool> stepsPosted_{false};
    std::mutex detailMutex_;
    ProgressDetail detail_;
    bool detailPosted_ = false;
    std::u16string lastActivity_;  // worker thread only
    std::mutex deliveryMutex_;     // the delivery may run on more than one thread
    std::u16string lastDeliveryActivity_;
    std::mutex boxMutex_;
    std::condition_variable boxDone_;
    bool boxOpen_ = false;
    BoxAnswer boxAnswer_ = BoxAnswer::Ok;
};

}  // namespace qtxfs::ui
