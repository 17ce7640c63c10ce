// The progress dialog around a worker thread: progress and boxes from the worker, and Terminate
// pausing the worker while it asks and stopping it on Yes.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"
#include "ui/progress/progress_dialog.h"
#include "ui/progress/progress_dialog_controls.h"

namespace qtxfs::ui::test {
namespace {

using enum ProgressDialogControl;

// A long run the test ends: steps until released or cancelled, bounded in count.
struct LongRun {
    std::atomic<bool> release{false};
    std::atomic<int> steps{0};
    std::atomic<bool> wroteAfterCancel{false};

    void operator()(WorkerLink& link) {
        link.Start(1000000);
        for (int i = 0; i < 200000 && !release.load(); ++i) {
            if (!link.Control().Checkpoint()) {
                if (steps.load() != i) wroteAfterCancel = true;
                return;
            }
            link.Step();
            steps.store(i + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (link.Control().IsCancelled()) return;
        link.StopElapsedTimer();
        link.ShowBox(u"INFO", u"done", BoxIcon::Information);
    }
};

QDialog* OpenProgressDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == ControlId(Dialog).Name() && w->isVisible()) return static_cast<QDialog*>(w);
    return nullptr;
}

// Clicks Terminate once the dialog is running and the worker has made a few steps.
void TerminateWhenRunning(const LongRun& run) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &run, tries] {
        QDialog* dialog = OpenProgressDialog();
        const bool gaveUp = ++*tries > 2000;
        if (!gaveUp && (!dialog || run.steps.load() < 3)) return;
        poll->stop();
        poll->deleteLater();
        if (gaveUp) return;
        Find<QPushButton>(dialog, TerminateButton)->click();
    });
    poll->start(5);
}

// Waits until the worker sits at its checkpoint; the bound (a minute) only guards against a hang.
bool WorkerParks(WorkerLink* link) {
    for (int i = 0; i < 60000 && !link->Control().IsParked(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return link->Control().IsParked();
}

TEST(ProgressDialogTest, ShowsWorkerProgressActivityAndBoxes) {
    BoxRecorder boxes;
    int barAtBox = -1;
    QString activityAtBox;
    ProgressDialog* dialogSeen = nullptr;
    boxes.onBox = [&](const BoxRequest&) {
        dialogSeen = static_cast<ProgressDialog*>(OpenProgressDialog());
        barAtBox = Find<QProgressBar>(dialogSeen, ProgressBar)->value();
        activityAtBox = Find<QLineEdit>(dialogSeen, ActivityField)->text();
    };
    ProgressDialog dialog(
        nullptr, QStringLiteral("Merging the sub-files ..."),
        [](WorkerLink& link) {
            link.Start(4);
            for (int i = 0; i < 3; ++i) link.Step();
            link.Show(u"Writing part 3");
            link.ShowBox(u"ERROR", u"first", BoxIcon::Error);
            link.ShowBox(u"ERROR MESSAGE", u"second", BoxIcon::Error);
        },
        nullptr);
    EXPECT_EQ(Find<QLineEdit>(&dialog, ElapsedTimeField)->text(), QStringLiteral("Reading ..."));
    EXPECT_EQ(Find<QLineEdit>(&dialog, ActivityField)->text(), QStringLiteral("Merging the sub-files ..."));
    EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
    ASSERT_EQ(boxes.Captions(), (QStringList{"ERROR", "ERROR MESSAGE"})) << "boxes in order, one at a time";
    EXPECT_EQ(dialogSeen, &dialog) << "the boxes are shown while the dialog is open";
    EXPECT_EQ(barAtBox, 3);
    EXPECT_EQ(activityAtBox, QStringLiteral("Writing part 3"));
}

TEST(ProgressDialogTest, TerminateNoPausesTheWorkerAndLetsItFinish) {
    BoxRecorder boxes;
    LongRun run;
    bool terminatedCalled = false;
    ProgressDialog dialog(
        nullptr, QStringLiteral("x"), [&run](WorkerLink& link) { run(link); }, [&] { terminatedCalled = true; });
    bool parkedDuringQuestion = false;
    boxes.onBox = [&](const BoxRequest& box) {
        if (box.caption != QLatin1String("Confirmation")) return;
        EXPECT_EQ(box.text, QStringLiteral("Are you sure want to terminate the processing?"));
        EXPECT_EQ(box.buttons, BoxButtons::YesNo);
        parkedDuringQuestion = WorkerParks(&dialog.Link());
        run.release = true;
    };
    boxes.answers = {BoxAnswer::No};
    TerminateWhenRunning(run);
    EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
    EXPECT_FALSE(terminatedCalled);
    EXPECT_TRUE(parkedDuringQuestion) << "the worker waits while the question is open";
    EXPECT_EQ(boxes.Captions(), (QStringList{"Confirmation", "INFO"}));
}

TEST(ProgressDialogTest, TerminateYesStopsTheWorkerBeforeTheJobIsReset) {
    BoxRecorder boxes;
    LongRun run;
    int stepsAtReset = -1;
    ProgressDialog dialog(
        nullptr, QStringLiteral("x"), [&run](WorkerLink& link) { run(link); },
        [&] { stepsAtReset = run.steps.load(); });
    boxes.answers = {BoxAnswer::Yes};
    TerminateWhenRunning(run);
    EXPECT_EQ(dialog.RunModal(), QDialog::Rejected);
    const int stepsAfter = run.steps.load();
    EXPECT_EQ(stepsAtReset, stepsAfter) << "the worker had stopped when the job was reset";
    EXPECT_FALSE(run.wroteAfterCancel.load());
    EXPECT_LT(stepsAfter, 200000);
    EXPECT_EQ(boxes.Captions(), QStringList{"Confirmation"}) << "no result box after Yes";
}

class TerminateFromPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtxfs::test::WriteFile(tmp / "input.dat", std::string(1000, 'x'));
        page = std::make_unique<SplitPage>(nullptr, job, settings);
        page->ChooseInput(QString::fromStdString((tmp / "input.dat").string()));
        page->SetOutputDirectory(QString::fromStdString(tmp.Path().string()));
        Find<QSpinBox>(page.get(), SplitPageControl::SizeNumber)->setValue(128);
    }
    qtxfs::test::TempDir tmp;
    FakeSplitPort job;
    FakeSettings settings;
    BoxRecorder boxes;
    std::unique_ptr<SplitPage> page;
};

TEST_F(TerminateFromPageTest, TerminatingACountOrASplitEmptiesTheLineCount) {
    Find<QPushButton>(page.get(), SplitPageControl::CheckButton)->click();  // a finished count first
    ASSERT_EQ(Find<QLineEdit>(page.get(), SplitPageControl::LineCountField)->text(), QStringLiteral("1000"));
    for (SplitPageControl button : {SplitPageControl::SplitButton, SplitPageControl::CheckButton}) {
        LongRun run;
        job.worker = [&run](FakeSplitPort&, WorkerLink& link) { run(link); };
        boxes.answers = {BoxAnswer::Yes};
        const int clearsBefore = job.lineCountClears;
        TerminateWhenRunning(run);
        Find<QPushButton>(page.get(), button)->click();
        EXPECT_EQ(Find<QLineEdit>(page.get(), SplitPageControl::LineCountField)->text(), QString())
            << static_cast<int>(button);
        EXPECT_EQ(job.lineCount, 0u) << static_cast<int>(button);
        EXPECT_EQ(job.lineCountClears, clearsBefore + 1) << "the terminated run's count is forgotten";
        job.lineCount = 1000;
        Find<QLineEdit>(page.get(), SplitPageControl::LineCountField)->setText(QStringLiteral("1000"));
    }
}

}  // namespace
}  // namespace qtxfs::ui::test
