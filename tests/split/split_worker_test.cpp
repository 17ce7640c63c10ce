// The worker routine: the outcome it returns, and pause and cancel through the run control.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "engine/split/split_worker.h"
#include "tests/split/split_test_support.h"

namespace qtxfs::test {
namespace {

// Inputs are sized in whole windows so that the number of progress steps follows from the length:
// 3 * kWindow bytes are three windows, so three calls of Step.
constexpr std::size_t kWindow = SplitJob::kWindowSize;

// The order of the members matters: out is initialised from dir, so dir has to be declared before
// it. Being first, dir is also destroyed last, after the job that works in it.
struct WorkerSetup {
    TempDir dir;
    SplitJob job;
    RecordingProgress progress;
    RunControl control;
    std::filesystem::path out = dir / "out";
    SplitOptions options;
    explicit WorkerSetup(const std::string& input) {
        std::filesystem::create_directory(out);
        WriteFile(dir / "in", input);
        options = SplitRequest(dir / "in", out, SplitMode::CountLines, kWindow, LineTerminator::Lf);
    }
    // Overwrites only the mode and the sub-file size, so a field changed beforehand, such as
    // inputPath, still reaches the worker. A test that calls RunSplitWorker directly has to set
    // the mode itself, because the constructor leaves CountLines.
    SplitOutcome Run(SplitMode mode, std::uint64_t size = kWindow) {
        options.mode = mode;
        options.subFileSize = size;
        return RunSplitWorker(job, options, progress, control);
    }
};

TEST(SplitWorker, OutcomeOfEachKindOfRun) {
    struct Case {
        const char* name;
        std::string input;
        SplitMode mode;
        bool missingInput;
        OutcomeKind kind;
        int errorCode;  // 0: no system call failed
        std::u16string errorText;
    };
    const Case cases[] = {
        {"split", "a\nb\n", SplitMode::SplitBySize, false, OutcomeKind::Succeeded, 0, u""},
        {"count", "a\nb\n", SplitMode::CountLines, false, OutcomeKind::Succeeded, 0, u""},
        {"missing input", "a\nb\n", SplitMode::SplitByLines, true, OutcomeKind::Failed, ENOENT,
         u"ERROR: (2) No such file or directory"},
        {"not text", "\xFF\xFE", SplitMode::CountLines, false, OutcomeKind::Failed, 0,
         u"Invalid Code Set, file is not ASCII code."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerSetup w(c.input);
        // The file "in" still exists here; only the path in the options leads nowhere, so the
        // failure comes from opening it.
        if (c.missingInput) w.options.inputPath = U16(w.dir / "missing");
        const SplitOutcome outcome = w.Run(c.mode);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.error.code, c.errorCode);
        EXPECT_TRUE(outcome.deliveries.empty());
        if (c.missingInput) {
            EXPECT_STREQ(outcome.error.operation, "open");
            EXPECT_EQ(outcome.path, U16(w.dir / "missing"));
            // The table holds just the fixed part of the message, since the directory's name
            // differs from run to run. The operation and path are appended here, giving "... (open
            // <dir>/missing)".
            EXPECT_EQ(outcome.errorText, c.errorText + u" (open " + U16(w.dir / "missing") + u")");
        } else {
            EXPECT_EQ(outcome.path, u"");
            EXPECT_EQ(outcome.errorText, c.errorText);
        }
        if (c.kind == OutcomeKind::Succeeded) {
            // Stops the test before back() is called on an empty vector, which would be undefined.
            ASSERT_FALSE(w.progress.texts.empty());
            EXPECT_EQ(w.progress.texts.back(), u"");
        }
    }
    WorkerSetup w("x");
    w.Run(SplitMode::SplitBySize);
    EXPECT_EQ(w.progress.starts, std::vector<std::uint32_t>{1});  // one window: range 0..1, one step
    EXPECT_EQ(w.progress.steps, 1);
}

// Cancels the run when the given window has been processed.
struct CancelAt : RecordingProgress {
    // Has to be set before the run: Step uses it without a null check.
    RunControl* control = nullptr;
    // Counted from 1, because the base class has already counted the current window when the
    // comparison is made. The default 0 therefore never cancels.
    int window = 0;
    void Step() override {
        RecordingProgress::Step();
        if (steps == window) control->Cancel();
    }
};

TEST(SplitWorker, CancelStopsWritingAndResetsTheJob) {
    for (SplitMode mode : {SplitMode::SplitBySize, SplitMode::CountLines}) {
        TempDir dir;
        // Ten windows leave plenty of input after the cancel in window two, and a newline in every
        // byte makes any line count that is kept clearly nonzero.
        WriteFile(dir / "in", std::string(10 * kWindow, '\n'));
        std::filesystem::create_directory(dir / "out");
        SplitJob job;
        // Leaves a nonzero line count in the job. Without it the later check for 0 would pass even
        // if a cancelled run reset nothing.
        ASSERT_TRUE(job.Run(CountRequest(dir / "in")));  // a count from before
        const SplitOptions options = SplitRequest(dir / "in", dir / "out", mode, kWindow);
        RunControl control;
        CancelAt progress;
        progress.control = &control;
        progress.window = 2;
        const SplitOutcome outcome = RunSplitWorker(job, options, progress, control);
        EXPECT_EQ(outcome.kind, OutcomeKind::Cancelled);
        EXPECT_EQ(outcome.errorText, u"");
        EXPECT_EQ(progress.steps, 2);
        EXPECT_EQ(job.GetLineCount(), 0u);
        EXPECT_EQ(progress.clears, 1) << "the bar is emptied";
        if (mode == SplitMode::SplitBySize) {
            // Sub-file 3 was begun when window two completed sub-file 2, before the cancel
            // came; its temporary file goes, the two finished ones stay.
            EXPECT_EQ(FileNames(dir / "out"), (std::vector<std::string>{"in.000001", "in.000002"}));
            // The full size shows that sub-file 2 was complete, not merely present under its final
            // name.
            EXPECT_EQ(ReadFile(dir / "out" / "in.000002").size(), kWindow);
            EXPECT_EQ(job.IncompleteSubFile(), U16(dir / "out" / "in.000003"));
            EXPECT_EQ(job.FinishedSubFiles(), 2u);
        }
    }
}

// Pauses after the first window; the test resumes once the worker is parked.
struct PauseOnce : RecordingProgress {
    RunControl* control = nullptr;
    void Step() override {
        RecordingProgress::Step();
        // Equality makes this a single request. With >= the worker would pause again after each
        // later window, and the one Resume below could not bring it to its end.
        if (steps == 1) control->Pause();
    }
};

TEST(SplitWorker, PauseParksAtTheNextWindowUntilResumed) {
    WorkerSetup w(std::string(3 * kWindow, 'z'));
    PauseOnce progress;
    progress.control = &w.control;
    w.options.mode = SplitMode::SplitBySize;
    // Starts as Failed so that the final check passes only if the worker stored its result. It is
    // read after join, so the two threads never touch it at once.
    OutcomeKind outcome = OutcomeKind::Failed;
    std::thread worker([&] { outcome = RunSplitWorker(w.job, w.options, progress, w.control).kind; });
    // A minute only guards against a hang.
    for (int i = 0; i < 60000 && !w.control.IsParked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Not an ASSERT: returning early would destroy a thread that is still joinable, which
    // terminates the program. Resume and join must be reached even when this fails.
    EXPECT_TRUE(w.control.IsParked());
    EXPECT_EQ(progress.steps, 1);
    w.control.Resume();
    worker.join();
    EXPECT_EQ(outcome, OutcomeKind::Succeeded);
    EXPECT_EQ(FileNames(w.out).size(), 3u);
}

}  // namespace
}  // namespace qtxfs::test
