#pragma once
// The modal dialog every split, line count and merge runs under: it starts the worker thread,
// shows its progress and activity, counts the elapsed time and lets the user terminate the run.
// A split that delivers its sub-files shows the delivery beside it: what it is doing, how many
// files arrived per channel, and a list of the ones that did not, as they come. Under the bar a
// line tells the percent, the bytes, the part, the rate and the time left once the job reports them.
#include <QDialog>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/progress_rate.h"
#include "ui/progress/delivery_text.h"
#include "ui/progress/worker_link.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qtxfs::ui {

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    // The worker routine runs on its own thread; when it returns the dialog closes with Accepted.
    using WorkerRoutine = std::function<void(WorkerLink& link)>;
    // Runs on the user-interface thread after a terminated worker has stopped (reset the job).
    using TerminatedHandler = std::function<void()>;

    ProgressDialog(QWidget* owner, const QString& activity, WorkerRoutine worker, TerminatedHandler terminated);
    ~ProgressDialog() override;

    // Starts the worker and waits, modally, until it has finished (Accepted) or was terminated
    // (Rejected). The worker has always ended when this returns.
    int RunModal();

    WorkerLink& Link() { return link_; }

    // The run delivers what it writes: the delivery lines show from the start rather than from
    // the first report.
    void ExpectDelivery();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void ShowElapsedTime();
    void OnTerminate();
    void BuildDeliveryControls();
    void Relayout();
    void ShowDetail();
    void OnBox(const QString& caption, const QString& text, int icon, int buttons, const QString& details);
    void OnDeliveryReported(int channel, bool delivered, const QString& failureLine);
    void OnDeliveryRoundStarted();
    void OnWorkerFinished();
    void JoinWorker();

    WorkerRoutine worker_;
    TerminatedHandler terminated_;
    WorkerLink link_;
    std::thread thread_;
    QGridLayout* grid_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLineEdit* activity_ = nullptr;
    QLineEdit* elapsed_ = nullptr;
    QLabel* detailHeading_ = nullptr;
    QLineEdit* detail_ = nullptr;
    ProgressRate rate_;
    std::chrono::steady_clock::time_point rateStart_ = std::chrono::steady_clock::now();
    QPushButton* terminate_ = nullptr;
    QLabel* deliveryHeading_ = nullptr;
    QLineEdit* deliveryActivity_ = nullptr;
    QLabel* deliveredHeading_ = nullptr;
    QLineEdit* delivered_ = nullptr;
    QLabel* failuresHeading_ = nullptr;
    QListWidget* failures_ = nullptr;
    DeliveryTally tally_;
    QTimer* timer_ = nullptr;
    std::uint32_t startTick_ = 0;
    bool asking_ = false;  // the Terminate question is open
    bool finishedWhileAsking_ = false;
    bool terminated_run_ = false;
    struct PendingBox {
        QString caption, text, details;
        int icon = 0, buttons = 0;
        bool waiting = false;
    } pendingBox_;
};

}  // namespace qtxfs::ui
