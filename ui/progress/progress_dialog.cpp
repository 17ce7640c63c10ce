#include "ui/progress/progress_dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/text_forms.h"
#include "platform/clock.h"
#include "ui/common/dialog_look.h"
#include "ui/common/display_text.h"
#include "ui/common/layout_controls.h"
#include "ui/common/message_box.h"
#include "ui/common/window_drag.h"
#include "ui/progress/progress_detail_text.h"
#include "ui/progress/progress_dialog_controls.h"

namespace qtxfs::ui {

namespace {
constexpr int kElapsedTimerMs = 888;
}

ProgressDialog::ProgressDialog(QWidget* owner, const QString& activity, WorkerRoutine worker,
                               TerminatedHandler terminated)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      worker_(std::move(worker)),
      terminated_(std::move(terminated)) {
    setObjectName(ControlId(ProgressDialogControl::Dialog).Name());
    setModal(true);
    ApplyDialogLook(this);
    BuildControls();
    WindowDrag::Install(this, DragFrom::AnySurface);  // no caption bar: the body moves the dialog
    // The activity names files.
    activity_->setText(DisplaySafeText(activity, LineBreaks::Escape));
    elapsed_->setText(QStringLiteral("Reading ..."));

    connect(&link_, &WorkerLink::RangeSet, this, [this](quint32 maximum) {
        // Qt draws an empty range as a busy bar; an empty range here means an empty bar.
        bar_->setRange(0, static_cast<int>(std::clamp<quint32>(maximum, 1, INT32_MAX)));
        bar_->setValue(0);
    });
    connect(&link_, &WorkerLink::StepsPending, this, [this] {
        bar_->setValue(
            static_cast<int>(std::min<std::uint32_t>(link_.TakeSteps(), static_cast<std::uint32_t>(bar_->maximum()))));
    });
    connect(&link_, &WorkerLink::DetailPending, this, &ProgressDialog::ShowDetail);
    connect(&link_, &WorkerLink::ActivityChanged, activity_,
            [this](const QString& text) { activity_->setText(DisplaySafeText(text, LineBreaks::Escape)); });
    connect(&link_, &WorkerLink::BoxRequested, this, &ProgressDialog::OnBox);
    connect(&link_, &WorkerLink::TimerStopRequested, this, [this] { timer_->stop(); });
    connect(&link_, &WorkerLink::TimerRestartRequested, this, [this] {
        startTick_ = TickCount();
        ShowElapsedTime();
        timer_->start();
    });
    // From the delivery thread, queued like the rest: the widgets are only touched here.
    connect(&link_, &WorkerLink::DeliveryActivityChanged, this, [this](const QString& text) {
        ExpectDelivery();
        deliveryActivity_->setText(DisplaySafeText(text, LineBreaks::Escape));
    });
    connect(&link_, &WorkerLink::DeliveryReported, this, &ProgressDialog::OnDeliveryReported);
    connect(&link_, &WorkerLink::DeliveryRoundStarted, this, &ProgressDialog::OnDeliveryRoundStarted);
}

ProgressDialog::~ProgressDialog() {
    link_.Cancel();
    JoinWorker();
}

void ProgressDialog::BuildControls() {
    using enum ProgressDialogControl;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);  // inside the painted border
    auto* banner = new QLabel(this);
    banner->setObjectName(ControlId(Banner).Name());
    banner->setScaledContents(true);
    const QFontMetrics metrics(font());
    const QSize bannerSize(metrics.averageCharWidth() * 96, metrics.height() * 3);
    const qreal density = devicePixelRatioF();
    QPixmap picture = QIcon(QStringLiteral(":/qtxfs/4102.svg")).pixmap(bannerSize, density);
    banner->setPixmap(picture);
    banner->setFixedHeight(bannerSize.height());
    banner->setMinimumWidth(metrics.averageCharWidth() * 40);
    outer->addWidget(banner);

    grid_ = new QGridLayout();
    grid_->setContentsMargins(10, 6, 10, 10);
    outer->addLayout(grid_, 1);
    auto heading = [this](ProgressDialogControl id, const char* text) {
        return MakeHeading(this, id, QString::fromLatin1(text));
    };
    grid_->addWidget(heading(ProgressHeading, "Progress Status:"), 0, 0);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(ControlId(ProgressBar).Name());
    bar_->setTextVisible(false);
    bar_->setRange(0, 1);
    bar_->setValue(0);
    grid_->addWidget(bar_, 0, 1, 1, 2);
    detailHeading_ = heading(DetailHeading, "Progress Details:");
    detail_ = MakeReadOnlyField(this, DetailField);
    detailHeading_->hide();
    detail_->hide();
    grid_->addWidget(detailHeading_, 1, 0);
    grid_->addWidget(detail_, 1, 1, 1, 2);
    grid_->addWidget(heading(ActivityHeading, "Processing Activity:"), 2, 0);
    activity_ = MakeReadOnlyField(this, ActivityField);
    grid_->addWidget(activity_, 2, 1, 1, 2);
    grid_->addWidget(heading(ElapsedTimeHeading, "Processing Elapsed Time:"), 3, 0);
    elapsed_ = MakeReadOnlyField(this, ElapsedTimeField);
    grid_->addWidget(elapsed_, 3, 1, 1, 2);
    grid_->setColumnStretch(1, 1);

    terminate_ = new QPushButton(QStringLiteral("&Terminate"), this);
    terminate_->setObjectName(ControlId(TerminateButton).Name());
    terminate_->setAutoDefault(false);
    connect(terminate_, &QPushButton::clicked, this, &ProgressDialog::OnTerminate);

    BuildDeliveryControls();
    grid_->addWidget(terminate_, 8, 2, Qt::AlignRight);
    // A grip, since the dialog has no frame to drag: the failure list grows with the window.
    setSizeGripEnabled(true);
    Relayout();

    timer_ = new QTimer(this);
    timer_->setObjectName(ControlId(ElapsedTimer).Name());
    timer_->setInterval(kElapsedTimerMs);
    connect(timer_, &QTimer::timeout, this, &ProgressDialog::ShowElapsedTime);
}

void ProgressDialog::BuildDeliveryControls() {
    using enum ProgressDialogControl;
    auto heading = [this](ProgressDialogControl id, const char* text) {
        QLabel* label = MakeHeading(this, id, QString::fromLatin1(text));
        label->hide();
        return label;
    };
    auto field = [this](ProgressDialogControl id) {
        QLineEdit* line = MakeReadOnlyField(this, id);
        line->hide();
        return line;
    };
    deliveryHeading_ = heading(DeliveryActivityHeading, "Delivery Activity:");
    deliveryActivity_ = field(DeliveryActivityField);
    deliveredHeading_ = heading(DeliveredHeading, "Delivered So Far:");
    delivered_ = field(DeliveredField);
    failuresHeading_ = heading(FailuresHeading, "Not Delivered:");
    failures_ = new QListWidget(this);
    failures_->setObjectName(ControlId(FailureList).Name());
    failures_->setSelectionMode(QAbstractItemView::NoSelection);
    failures_->setFocusPolicy(Qt::NoFocus);
    failures_->hide();
    grid_->addWidget(deliveryHeading_, 4, 0);
    grid_->addWidget(deliveryActivity_, 4, 1, 1, 2);
    grid_->addWidget(deliveredHeading_, 5, 0);
    grid_->addWidget(delivered_, 5, 1, 1, 2);
    grid_->addWidget(failuresHeading_, 6, 0, 1, 3);
    grid_->addWidget(failures_, 7, 0, 1, 3);
    grid_->setRowStretch(7, 1);
}

// The dialog grows by the delivery lines once a delivery is under way, and by the list once a
// file failed; hidden rows take no room. Only the list makes it worth resizing.
void ProgressDialog::Relayout() {
    const QFontMetrics metrics(font());
    failures_->setMinimumHeight(metrics.height() * 4);
    layout()->activate();
    const QSize hint = sizeHint();
    const int width = isVisible() ? this->width() : std::max(hint.width(), metrics.averageCharWidth() * 96);
    if (failures_->isHidden()) {
        setMinimumSize(minimumSizeHint().width(), hint.height());
        setMaximumSize(QWIDGETSIZE_MAX, hint.height());
        resize(width, hint.height());
    } else {
        setMinimumSize(minimumSizeHint());
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width, std::max(isVisible() ? height() : 0, hint.height()));
    }
}

void ProgressDialog::ShowDetail() {
    const ProgressDetail detail = link_.TakeDetail();
    const auto now = std::chrono::steady_clock::now();
    rate_.Add(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - rateStart_).count()),
        detail.bytesDone);
    detail_->setText(ProgressDetailText(detail, rate_.BytesPerSecond(), rate_.SecondsLeft(detail.bytesTotal)));
    if (detail_->isHidden()) {
        detailHeading_->show();
        detail_->show();
        Relayout();
    }
}

void ProgressDialog::ExpectDelivery() {
    if (!deliveryActivity_->isHidden()) return;
    for (QWidget* control : {static_cast<QWidget*>(deliveryHeading_), static_cast<QWidget*>(deliveryActivity_),
                             static_cast<QWidget*>(deliveredHeading_), static_cast<QWidget*>(delivered_)})
        control->show();
    Relayout();
}

void ProgressDialog::OnDeliveryReported(int channel, bool delivered, const QString& failureLine) {
    ExpectDelivery();
    tally_.Add(static_cast<DeliveryChannel>(channel), delivered);
    delivered_->setText(tally_.Text());
    if (delivered) return;
    const bool first = failures_->count() == 0;
    const QString line = DisplaySafeText(failureLine, LineBreaks::Escape);
    failures_->addItem(line);
    failures_->item(failures_->count() - 1)->setToolTip(line);  // the whole line, however long
    failures_->scrollToBottom();
    if (!first) return;
    failuresHeading_->show();
    failures_->show();
    Relayout();
}

void ProgressDialog::OnDeliveryRoundStarted() {
    ExpectDelivery();
    tally_ = DeliveryTally();
    delivered_->clear();
    deliveryActivity_->clear();
    failures_->clear();
    failuresHeading_->hide();
    failures_->hide();
    Relayout();
}

int ProgressDialog::RunModal() {
    CentreOnScreen(this);
    startTick_ = TickCount();
    timer_->start();
    link_.Control().Reset();
    thread_ = std::thread([this] {
        worker_(link_);
        QMetaObject::invokeMethod(this, &ProgressDialog::OnWorkerFinished, Qt::QueuedConnection);
    });
    const int result = exec();
    timer_->stop();
    JoinWorker();
    return result;
}

void ProgressDialog::ShowElapsedTime() {
    const std::uint32_t elapsed = TickCount() - startTick_;
    elapsed_->setText(QString::fromStdU16String(ElapsedTimeText(elapsed)));
}

void ProgressDialog::OnTerminate() {
    if (asking_ || terminated_run_) return;
    link_.Control().Pause();
    asking_ = true;
    const BoxAnswer answer = ShowBox(this, QStringLiteral("Are you sure you want to stop the processing?"),
                                     BoxIcon::Question, BoxButtons::YesNo);
    asking_ = false;
    if (answer == BoxAnswer::Yes) {
        terminated_run_ = true;
        link_.Cancel();
        JoinWorker();  // the job is reset only once the worker can no longer touch it
        timer_->stop();
        if (terminated_) terminated_();
        reject();
        return;
    }
    link_.Control().Resume();
    if (pendingBox_.waiting) {
        pendingBox_.waiting = false;
        OnBox(pendingBox_.caption, pendingBox_.text, pendingBox_.icon, pendingBox_.buttons, pendingBox_.details);
    } else if (finishedWhileAsking_) {
        OnWorkerFinished();
    }
}

void ProgressDialog::OnBox(const QString& caption, const QString& text, int icon, int buttons, const QString& details) {
    if (terminated_run_) return;  // the cancel has already released the worker
    if (asking_) {                // the worker slipped past its last checkpoint before the pause
        pendingBox_ = {caption, text, details, icon, buttons, true};
        return;
    }
    link_.BoxDismissed(
        ShowBox(this, caption, text, static_cast<BoxIcon>(icon), static_cast<BoxButtons>(buttons), details));
}

void ProgressDialog::OnWorkerFinished() {
    if (terminated_run_) return;
    if (asking_) {
        finishedWhileAsking_ = true;
        return;
    }
    accept();
}

void ProgressDialog::JoinWorker() {
    if (thread_.joinable()) thread_.join();
}

void ProgressDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // Without a caption bar the thin border is the dialog's only edge.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    // Only the worker's end or Terminate closes the dialog.
    if (isVisible() && result() == 0 && thread_.joinable()) event->ignore();
}

void ProgressDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        OnTerminate();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace qtxfs::ui
