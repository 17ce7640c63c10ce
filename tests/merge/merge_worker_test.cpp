// The merge worker routine: the outcome it returns for each way a run ends, and when it stops
// the clock.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "engine/merge/merge_worker.h"
#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

TEST(MergeWorker, ReturnsTheOutcomeAfterStoppingTheClock) {
    TempDir dir;
    WriteFile(dir / "a", "first");
    WriteFile(dir / "b", "second");
    struct Case {
        const char* name;
        bool missingSubFile;
        bool cancel;
        OutcomeKind kind;
    };
    const Case cases[] = {
        {"success", false, false, OutcomeKind::Succeeded},
        {"failure", true, false, OutcomeKind::Failed},
        {"cancelled", false, true, OutcomeKind::Cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MergeJob job;
        job.AddFile(U(dir / "a"));
        job.AddFile(U(c.missingSubFile ? dir / "missing" : dir / "b"));
        job.SetOutputPath(U(dir / "out"));
        RecordingProgress bar;
        RunControl control;
        if (c.cancel) control.Cancel();
        int clockStops = 0;
        const MergeOutcome outcome = RunMergeWorker(job, bar, control, [&] { ++clockStops; });
        EXPECT_EQ(outcome.kind, c.kind);
        // The run reported to the given bar; a missing sub-file stops it before it starts.
        EXPECT_EQ(bar.starts.size(), c.missingSubFile ? 0u : 1u);
        switch (c.kind) {
            case OutcomeKind::Succeeded:
                EXPECT_EQ(bar.shown, std::vector<std::u16string>{u""});
                EXPECT_FALSE(outcome.error);
                EXPECT_EQ(outcome.errorText, u"");
                EXPECT_EQ(ReadFile(dir / "out"), "firstsecond");
                break;
            case OutcomeKind::Failed:
                // The failed call and its file travel as values; the text is the job's own.
                EXPECT_EQ(outcome.error.code, ENOENT);
                EXPECT_STREQ(outcome.error.operation, "open");
                EXPECT_EQ(outcome.path, U(dir / "missing"));
                EXPECT_EQ(outcome.errorText, u"Failed to open file [" + U(dir / "missing") + u"] for read.");
                break;
            case OutcomeKind::Cancelled:
                EXPECT_FALSE(outcome.error);
                EXPECT_FALSE(std::filesystem::exists(dir / "out"));
                break;
        }
        EXPECT_EQ(clockStops, c.cancel ? 0 : 1);
        job.Reset();
        EXPECT_EQ(bar.clears, c.kind == OutcomeKind::Succeeded ? 2 : 1);
        std::filesystem::remove(dir / "out");
    }
}

TEST(MergeWorker, AFailedOutputCallNamesTheOutputAndTheCall) {
    TempDir dir;
    WriteFile(dir / "a", "first");
    WriteFile(dir / "b", "second");
    MergeJob job;
    job.AddFile(U(dir / "a"));
    job.AddFile(U(dir / "b"));
    // The output's directory does not exist: creating the output fails.
    job.SetOutputPath(U(dir / "absent" / "out"));
    RecordingProgress bar;
    RunControl control;
    const MergeOutcome outcome = RunMergeWorker(job, bar, control);
    ASSERT_EQ(outcome.kind, OutcomeKind::Failed);
    EXPECT_EQ(outcome.error.code, ENOENT);
    EXPECT_STREQ(outcome.error.operation, "create");
    EXPECT_EQ(outcome.path, U(dir / "absent" / "out"));
    EXPECT_EQ(outcome.errorText, FileErrorText(outcome.error, outcome.path));
}

}  // namespace
}  // namespace qtxfs::test
