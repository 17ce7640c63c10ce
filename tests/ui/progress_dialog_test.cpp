// The progress dialog around a worker thread: progress and boxes from the worker, and Terminate
// pausing the worker while it asks and stopping it on Yes.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "engine/split/delivery_result.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"
#include "ui/progress/progress_detail_text.h"
#include "ui/progress/progress_dialog.h"
#include "ui/progress/progress_dialog_controls.h"

namespace qtxfs::ui::test {
namespace {

using enum ProgressDialogControl;

// A long run the test ends: steps until released or cancelled, bounded in count.
struct LongRun {
    // Written by the test on one thread and read by the worker on another, which is why all three
    // fields are atomic.
    std::atomic<bool> release{false};
    // The number of finished steps. At the top of each turn of the loop it equals the loop index,
    // and the check after a cancelled checkpoint relies on that.
    std::atomic<int> steps{0};
    std::atomic<bool> wroteAfterCancel{false};

    // There are two ways out. A release leaves the loop and shows the "done" box, while a cancel
    // returns without any box. The tests tell the two apart by the captions that BoxRecorder has
    // collected.
    void operator()(WorkerLink& link) {
        link.Start(1000000);
        // The bound keeps a run that nobody ends from hanging: 200,000 turns of at least 200
        // microseconds are 40 seconds or more. A terminated run therefore stays far below 200,000
        // steps.
        for (int i = 0; i < 200000 && !release.load(); ++i) {
            if (!link.Control().Checkpoint()) {
                // The turn before stored i, so with i = 5 the counter must still read 5 here.
                // Another value would mean that a step was counted between that store and the
                // cancelled checkpoint.
                if (steps.load() != i) wroteAfterCancel = true;
                return;
            }
            link.Step();
            steps.store(i + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // A release ends the loop without another checkpoint, so a cancel that came during the
        // last step is noticed here. Without this line the result box could follow a Yes.
        if (link.Control().IsCancelled()) return;
        link.StopElapsedTimer();
        link.ShowBox(u"INFO", u"done", BoxIcon::Information);
    }
};

// Clicks Terminate once the dialog is running and the worker has made a few steps.
void TerminateWhenRunning(const LongRun& run) {
    // RunModal() blocks the test, so the click has to come from a timer that fires inside the
    // dialog's own event loop. Call this function before RunModal(). The run is captured by
    // reference and must outlive the timer.
    auto* poll = new QTimer;
    // Shared ownership keeps the counter alive after this function has returned, for as long as
    // the connected lambda exists.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &run, tries] {
        QDialog* dialog = OpenProgressDialog();
        // 2000 tries at 5 ms are about 10 seconds. After that the timer goes away without a click,
        // and the run ends through its own step bound, so the test fails on its checks and does
        // not hang.
        const bool gaveUp = ++*tries > 2000;
        if (!gaveUp && (!dialog || run.steps.load() < 3)) return;
        // Stopped before the click, so that an event loop running inside the click cannot fire the
        // timer again. deleteLater() is needed because the timer's own signal is still being
        // handled.
        poll->stop();
        poll->deleteLater();
        if (gaveUp) return;
        Find<QPushButton>(dialog, TerminateButton)->click();
    });
    poll->start(5);
}

// Waits until the worker sits at its checkpoint; the bound (a minute) only guards against a hang.
bool WorkerParks(WorkerLink* link) {
    // Polls with short sleeps and handles no events in between. The worker has to reach its
    // checkpoint by itself, within one step of about 200 microseconds.
    for (int i = 0; i < 60000 && !link->Control().IsParked(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asks once more, so the answer is the state at the end and also covers a worker that parked
    // during the last sleep.
    return link->Control().IsParked();
}

TEST(ProgressDialogTest, ShowsWorkerProgressActivityAndBoxes) {
    BoxRecorder boxes;
    // No bar position of this run is -1, so the check below also fails if the hook was never
    // called.
    int barAtBox = -1;
    QString activityAtBox;
    ProgressDialog* dialogSeen = nullptr;
    // Called for both boxes, and the second call overwrites what the first one saw. The values
    // stay the same, because the worker reports nothing between its two boxes.
    boxes.onBox = [&](const BoxRequest&) {
        dialogSeen = static_cast<ProgressDialog*>(OpenProgressDialog());
        barAtBox = Find<QProgressBar>(dialogSeen, ProgressBar)->value();
        activityAtBox = Find<QLineEdit>(dialogSeen, ActivityField)->text();
    };
    ProgressDialog dialog(
        nullptr, QStringLiteral("Merging the sub-files ..."),
        [](WorkerLink& link) {
            // Three steps of four: the bar must read 3, which tells the steps made apart from the
            // total.
            link.Start(4);
            for (int i = 0; i < 3; ++i) link.Step();
            link.Show(u"Writing part 3");
            link.ShowBox(u"ERROR", u"first", BoxIcon::Error);
            link.ShowBox(u"ERROR MESSAGE", u"second", BoxIcon::Error);
        },
        nullptr);
    // Read before RunModal(), while the fields still hold their starting texts; the run replaces
    // them.
    EXPECT_EQ(Find<QLineEdit>(&dialog, ElapsedTimeField)->text(), QStringLiteral("Reading ..."));
    EXPECT_EQ(Find<QLineEdit>(&dialog, ActivityField)->text(), QStringLiteral("Merging the sub-files ..."));
    EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
    ASSERT_EQ(boxes.Captions(), (QStringList{"ERROR", "ERROR MESSAGE"})) << "boxes in order, one at a time";
    EXPECT_EQ(dialogSeen, &dialog) << "the boxes are shown while the dialog is open";
    EXPECT_EQ(barAtBox, 3);
    EXPECT_EQ(activityAtBox, QStringLiteral("Writing part 3"));
}

// Each piece of the detail line shows only when the job knows it.
TEST(ProgressDetailTextTest, ShowsWhatIsKnown) {
    constexpr std::uint64_t GiB = 1ull << 30;
    // One row of the table. The detail holds the bytes done, the total, the current part and the
    // number of parts, where a 0 in the last three stands for unknown. Rate and time left are
    // optional on their own.
    struct Case {
        ProgressDetail detail;
        std::optional<double> rate;
        std::optional<std::uint64_t> left;
        const char* text;
    };
    // 1.21 of 2.80 GiB is 43.2 %, shown as 43. Part 0 drops the part piece even though 6 parts are
    // known, and 0 seconds left drops the time. In the last row half of UINT64_MAX lies just under
    // 50 %, so rounding down gives 49; multiplying by 100 first would overflow 64 bits.
    const Case cases[] = {
        {{GiB * 121 / 100, GiB * 28 / 10, 3, 6},
         250.0 * (1 << 20),
         7,
         "43 %, 1.21 GiB of 2.80 GiB, part 3 of 6, 250 MiB/s, 0:07 left"},
        {{0, 5000, 0, 6}, std::nullopt, std::nullopt, "0 %, 0 bytes of 4.88 KiB"},
        {{5000, 5000, 6, 6}, 1024.0, 0, "100 %, 4.88 KiB of 4.88 KiB, part 6 of 6, 1.00 KiB/s"},
        // A stream: no total, so no percent and no time left.
        {{812, 0, 2, 0}, 100.0, 3, "812 bytes, part 2, 100 bytes/s"},
        // The largest sizes keep their percent right.
        {{UINT64_MAX / 2, UINT64_MAX, 0, 0}, std::nullopt, std::nullopt, "49 %, 8.00 EiB of 16.0 EiB"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressDetailText(c.detail, c.rate, c.left).toStdString(), c.text);
}

// The job's Detail() reports reach the dialog from the worker's thread as a line under the bar.
TEST(ProgressDialogTest, ShowsTheJobsBytesAndParts) {
    BoxRecorder boxes;
    QString detailAtBox;
    // Both start at the value that fails the checks below, so a hook that never ran cannot pass
    // for a success.
    bool shownAtBox = false, shownBefore = true;
    boxes.onBox = [&](const BoxRequest&) {
        QDialog* dialog = OpenProgressDialog();
        detailAtBox = Find<QLineEdit>(dialog, DetailField)->text();
        shownAtBox = Find<QLineEdit>(dialog, DetailField)->isVisible();
    };
    ProgressDialog dialog(
        nullptr, QStringLiteral("Splitting the input file ..."),
        [](WorkerLink& link) {
            link.Start(6);
            for (std::uint32_t part = 1; part <= 3; ++part) {
                link.Step();
                // The ull factors make the products 64 bits wide. The last report is 3 MiB of 6
                // MiB in part 3 of 6, which gives the 50 % checked below.
                link.Detail({part * 1024ull * 1024, 6 * 1024ull * 1024, part, 6});
            }
            link.ShowBox(u"INFO", u"look", BoxIcon::Information);
        },
        nullptr);
    // isVisible() is false for any child of a dialog that is not shown yet. isVisibleTo() tells
    // whether the line would appear once the dialog does.
    shownBefore = Find<QLineEdit>(&dialog, DetailField)->isVisibleTo(&dialog);
    EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
    EXPECT_FALSE(shownBefore) << "no line until the job reports one";
    EXPECT_TRUE(shownAtBox);
    // Only the front of the line is fixed. A rate and a time left may follow, and they depend on
    // how fast the test runs.
    EXPECT_TRUE(detailAtBox.startsWith("50 %, 3.00 MiB of 6.00 MiB, part 3 of 6")) << detailAtBox.toStdString();
}

// Builds a report with just the fields the dialog's texts use. Only e-mail results get a target,
// which is why the e-mail failures below end in a host and port in brackets.
DeliveryResult Result(const char16_t* name, DeliveryChannel channel, DeliveryState state,
                      const char16_t* reason = u"") {
    DeliveryResult result;
    result.subFile = name;
    result.channel = channel;
    result.state = state;
    result.reason = reason;
    result.target = channel == DeliveryChannel::Email ? u"127.0.0.1:2525" : u"";
    return result;
}

// The delivery reports from a thread of its own while the worker goes on: the dialog shows its
// activity and what arrived per channel, and lists each failure as it comes, without a box;
// the list takes no room while it is empty.
TEST(ProgressDialogTest, DeliveryReportsFromTheirOwnThreadAreListedWithoutABox) {
    // What the dialog showed at one box. The worker shows one box after each stage, so seen[0]
    // belongs to the first stage and seen[1] to the second.
    struct Seen {
        bool delivering = false, listShown = false;
        QString activity, delivered;
        QStringList lines;
        int height = 0;
    };
    std::vector<Seen> seen;
    BoxRecorder boxes;
    int heightBefore = 0;
    boxes.onBox = [&](const BoxRequest&) {
        QDialog* dialog = OpenProgressDialog();
        // A failed ASSERT leaves only this lambda. Nothing is then added to the list, and the size
        // check after the run fails as well.
        ASSERT_NE(dialog, nullptr);
        Seen now;
        now.delivering = Find<QLineEdit>(dialog, DeliveryActivityField)->isVisible();
        now.activity = Find<QLineEdit>(dialog, DeliveryActivityField)->text();
        now.delivered = Find<QLineEdit>(dialog, DeliveredField)->text();
        auto* list = Find<QListWidget>(dialog, FailureList);
        now.listShown = list->isVisible() && Find<QLabel>(dialog, FailuresHeading)->isVisible();
        for (int row = 0; row < list->count(); ++row) now.lines.append(list->item(row)->text());
        now.height = dialog->height();
        seen.push_back(now);
    };
    // Each stage of the delivery on its own thread, then a box from the worker to look.
    const std::vector<std::function<void(WorkerLink&)>> stages = {
        [](WorkerLink& link) {
            link.ShowDelivery(u"Sending d.000001 by e-mail");
            link.ReportDelivery(Result(u"d.000001", DeliveryChannel::Email, DeliveryState::Delivered));
        },
        [](WorkerLink& link) {
            link.ShowDelivery(u"Sending d.000003 by e-mail, try 2 of 4");
            link.ReportDelivery(Result(u"d.000002", DeliveryChannel::Ftp, DeliveryState::Delivered));
            link.ReportDelivery(
                Result(u"d.000003", DeliveryChannel::Email, DeliveryState::Failed, u"552 message too big"));
            // The escape character must come out as the visible text \x1b, the line break as "; ",
            // and the skipped state as "not sent:" before the reason.
            link.ReportDelivery(Result(u"d\x1b[2J.000004", DeliveryChannel::Email, DeliveryState::Skipped,
                                       u"the server refused the login\nearlier in the run"));
        },
    };
    ProgressDialog dialog(
        nullptr, QStringLiteral("Splitting the input file ..."),
        [&stages](WorkerLink& link) {
            for (const auto& stage : stages) {
                std::thread delivery([&] { stage(link); });
                // The join makes sure that all reports of the stage were made before the box lets
                // the hook look. It also keeps the captured references valid for the whole life of
                // the thread.
                delivery.join();
                link.ShowBox(u"INFO", u"look", BoxIcon::Information);
            }
        },
        nullptr);
    EXPECT_FALSE(Find<QListWidget>(&dialog, FailureList)->isVisibleTo(&dialog));
    EXPECT_FALSE(Find<QLineEdit>(&dialog, DeliveryActivityField)->isVisibleTo(&dialog))
        << "a run without delivery has no delivery lines";
    heightBefore = dialog.height();
    EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);

    ASSERT_EQ(seen.size(), 2u) << "only the worker's own boxes";
    EXPECT_TRUE(seen[0].delivering);
    EXPECT_EQ(seen[0].activity, "Sending d.000001 by e-mail");
    EXPECT_EQ(seen[0].delivered, "e-mail 1 of 1 delivered");
    EXPECT_FALSE(seen[0].listShown) << "no room for an empty list";
    EXPECT_GT(seen[0].height, heightBefore);

    EXPECT_EQ(seen[1].activity, "Sending d.000003 by e-mail, try 2 of 4");
    // The counts run over both stages. For e-mail, one delivered, one failed and one skipped make
    // 1 of 3; the single FTP report arrived, so 1 of 1.
    EXPECT_EQ(seen[1].delivered, "e-mail 1 of 3 delivered, FTP 1 of 1");
    EXPECT_TRUE(seen[1].listShown);
    EXPECT_EQ(seen[1].lines, (QStringList{"d.000003 - e-mail: 552 message too big (127.0.0.1:2525)",
                                          "d\\x1b[2J.000004 - e-mail: not sent: the server refused the login; "
                                          "earlier in the run (127.0.0.1:2525)"}));
    EXPECT_GT(seen[1].height, seen[0].height);
}

// A box's answer and its details travel between the worker and the dialog.
TEST(ProgressDialogTest, TheWorkerGetsTheAnswerOfItsBox) {
    BoxRecorder boxes;
    boxes.answers = {BoxAnswer::SendAgain, BoxAnswer::Close};
    std::vector<BoxAnswer> got;
    ProgressDialog dialog(
        nullptr, QStringLiteral("x"),
        [&got](WorkerLink& link) {
            // ShowBox() holds the worker until its box is answered, so the answers arrive in the
            // order of the calls. The vector is read only after RunModal() has returned.
            for (int i = 0; i < 2; ++i)
                got.push_back(link.ShowBox(u"DELIVERY INCOMPLETE", u"t", BoxIcon::Warning, BoxButtons::SendAgainClose,
                                           u"d.000001 - FTP: 550"));
        },
        nullptr);
    EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
    EXPECT_EQ(got, (std::vector<BoxAnswer>{BoxAnswer::SendAgain, BoxAnswer::Close}));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].details, "d.000001 - FTP: 550");
    EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::SendAgainClose);
}

TEST(ProgressDialogTest, TerminateNoPausesTheWorkerAndLetsItFinish) {
    BoxRecorder boxes;
    LongRun run;
    bool terminatedCalled = false;
    ProgressDialog dialog(
        nullptr, QStringLiteral("x"), [&run](WorkerLink& link) { run(link); }, [&] { terminatedCalled = true; });
    bool parkedDuringQuestion = false;
    // Set after the dialog is built, because the hook needs the dialog's link.
    boxes.onBox = [&](const BoxRequest& box) {
        // The closing INFO box comes through this hook too. Without the return, the parked check
        // would run again for it and overwrite the result.
        if (box.caption != QLatin1String("Question")) return;
        EXPECT_EQ(box.text, QStringLiteral("Are you sure you want to stop the processing?"));
        EXPECT_EQ(box.buttons, BoxButtons::YesNo);
        parkedDuringQuestion = WorkerParks(&dialog.Link());
        // Released only after the parked check, while the question is still open. After No the
        // worker leaves its checkpoint, finishes that step, sees the release and shows its INFO
        // box.
        run.release = true;
    };
    boxes.answers = {BoxAnswer::No};
    TerminateWhenRunning(run);
    EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
    EXPECT_FALSE(terminatedCalled);
    EXPECT_TRUE(parkedDuringQuestion) << "the worker waits while the question is open";
    EXPECT_EQ(boxes.Captions(), (QStringList{"Question", "INFO"}));
}

TEST(ProgressDialogTest, TerminateYesStopsTheWorkerBeforeTheJobIsReset) {
    BoxRecorder boxes;
    LongRun run;
    // Taken inside the terminate callback and compared with the count after the dialog has closed.
    // A worker still running at the callback would have moved the counter on; -1 means that the
    // callback never came.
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
    // Below the loop's bound, so it was the cancel that ended the run and not the step limit.
    EXPECT_LT(stepsAfter, 200000);
    EXPECT_EQ(boxes.Captions(), QStringList{"Question"}) << "no result box after Yes";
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
    // Declared last and so destroyed first, while the job, settings and recorder it works with
    // still exist.
    std::unique_ptr<SplitPage> page;
};

TEST_F(TerminateFromPageTest, TerminatingACountOrASplitEmptiesTheLineCount) {
    Find<QPushButton>(page.get(), SplitPageControl::CheckButton)->click();  // a finished count first
    // The 1000 is the fake job's count. The input file is 1000 letters without a single line end.
    ASSERT_EQ(Find<QLineEdit>(page.get(), SplitPageControl::LineCountField)->text(), QStringLiteral("1000"));
    for (SplitPageControl button : {SplitPageControl::SplitButton, SplitPageControl::CheckButton}) {
        LongRun run;
        job.worker = [&run](FakeSplitPort&, WorkerLink& link) { run(link); };
        boxes.answers = {BoxAnswer::Yes};
        // Compared as a difference, because choosing the input and the earlier count may have
        // cleared the count already.
        const int clearsBefore = job.lineCountClears;
        // Has to come before the click, which does not return until the progress dialog has
        // closed.
        TerminateWhenRunning(run);
        Find<QPushButton>(page.get(), button)->click();
        EXPECT_EQ(Find<QLineEdit>(page.get(), SplitPageControl::LineCountField)->text(), QString())
            << static_cast<int>(button);
        EXPECT_EQ(job.lineCount, 0u) << static_cast<int>(button);
        EXPECT_EQ(job.lineCountClears, clearsBefore + 1) << "the terminated run's count is forgotten";
        // Puts the count back in the job and in the field, so that the second button also has
        // something to empty.
        job.lineCount = 1000;
        Find<QLineEdit>(page.get(), SplitPageControl::LineCountField)->setText(QStringLiteral("1000"));
    }
}

}  // namespace
}  // namespace qtxfs::ui::test
