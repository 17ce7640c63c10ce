// The merge worker routine: which boxes it shows for each outcome, and when it stops the clock.
#include <gtest/gtest.h>

#include "engine/merge/merge_worker.h"
#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

struct Box {
    std::u16string caption, text;
    BoxIcon icon;
    bool operator==(const Box&) const = default;
};

struct RecordingNotifier : Notifier {
    std::vector<Box> boxes;
    void ShowBox(std::u16string_view caption, std::u16string_view text, BoxIcon icon) override {
        boxes.push_back({std::u16string(caption), std::u16string(text), icon});
    }
};

TEST(MergeWorker, ShowsTheOutcomeAfterStoppingTheClock) {
    TempDir dir;
    WriteFile(dir / "a", "first");
    WriteFile(dir / "b", "second");
    struct Case {
        const char* name;
        bool missingSubFile;
        bool cancel;
        WorkerOutcome outcome;
    };
    const Case cases[] = {
        {"success", false, false, WorkerOutcome::Succeeded},
        {"failure", true, false, WorkerOutcome::Failed},
        {"cancelled", false, true, WorkerOutcome::Cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MergeJob job;
        job.AddFile(U(dir / "a"));
        job.AddFile(U(c.missingSubFile ? dir / "missing" : dir / "b"));
        job.SetOutputPath(U(dir / "out"));
        RecordingProgress bar;
        RecordingNotifier notifier;
        RunControl control;
        if (c.cancel) control.Cancel();
        std::size_t boxesWhenClockStopped = 99;
        int clockStops = 0;
        const auto outcome = RunMergeWorker(job, bar, notifier, control, [&] {
            ++clockStops;
            boxesWhenClockStopped = notifier.boxes.size();
        });
        EXPECT_EQ(outcome, c.outcome);
        // The run reported to the given bar; a missing sub-file stops it before it starts.
        EXPECT_EQ(bar.starts.size(), c.missingSubFile ? 0u : 1u);
        switch (c.outcome) {
            case WorkerOutcome::Succeeded:
                EXPECT_EQ(notifier.boxes,
                          (std::vector<Box>{{u"INFO", u"Files have been merged successfully.", BoxIcon::Information}}));
                EXPECT_EQ(bar.shown, std::vector<std::u16string>{u""});
                break;
            case WorkerOutcome::Failed:
                EXPECT_EQ(notifier.boxes,
                          (std::vector<Box>{{u"ERROR", u"Failed to merge files.", BoxIcon::Error},
                                            {u"ERROR MESSAGE", std::u16string(job.LastErrorText()), BoxIcon::Error}}));
                EXPECT_NE(job.LastErrorText(), u"");
                break;
            case WorkerOutcome::Cancelled: EXPECT_TRUE(notifier.boxes.empty()); break;
        }
        EXPECT_EQ(clockStops, c.cancel ? 0 : 1);
        if (!c.cancel) {
            EXPECT_EQ(boxesWhenClockStopped, 0u);
        }
        job.Reset();
        EXPECT_EQ(bar.clears, c.outcome == WorkerOutcome::Succeeded ? 2 : 1);
    }
}

}  // namespace
}  // namespace qtxfs::test
