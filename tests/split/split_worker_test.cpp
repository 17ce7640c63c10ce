// The worker routine: the boxes it shows, and pause and cancel through the run control.
#include <gtest/gtest.h>

#include <thread>

#include "engine/split/split_worker.h"
#include "tests/split/split_test_support.h"

namespace qtxfs::test {
namespace {

constexpr std::size_t kWindow = SplitJob::kWindowSize;

struct WorkerSetup {
    TempDir dir;
    SplitJob job;
    RecordingNotifier notifier;
    RecordingProgress progress;
    RunControl control;
    std::filesystem::path out = dir / "out";
    SplitOptions options;
    explicit WorkerSetup(const std::string& input) {
        std::filesystem::create_directory(out);
        WriteFile(dir / "in", input);
        options = SplitRequest(dir / "in", out, SplitMode::CountLines, kWindow, 1);
    }
    WorkerOutcome Run(SplitMode mode, std::uint64_t size = kWindow) {
        options.mode = mode;
        options.subFileSize = size;
        return RunSplitWorker(job, options, notifier, progress, control);
    }
};

TEST(SplitWorker, BoxesAfterEachKindOfRun) {
    struct Case {
        std::string input;
        SplitMode mode;
        bool missingInput;
        WorkerOutcome outcome;
        std::vector<std::pair<std::u16string, std::u16string>> boxes;
    };
    const Case cases[] = {
        {"a\nb\n",
         SplitMode::SplitBySize,
         false,
         WorkerOutcome::Succeeded,
         {{u"INFO", u"File has been splitted successfully."}}},
        {"a\nb\n", SplitMode::CountLines, false, WorkerOutcome::Succeeded, {}},
        {"a\nb\n",
         SplitMode::SplitByLines,
         true,
         WorkerOutcome::Failed,
         {{u"ERROR", u"Failed to split the file."}, {u"ERROR MESSAGE", u"ERROR: (2) No such file or directory"}}},
        {"\xFF\xFE",
         SplitMode::CountLines,
         false,
         WorkerOutcome::Failed,
         {{u"ERROR", u"Failed to estimate number of lines of the file."},
          {u"ERROR MESSAGE", u"Invalid Code Set, file is not ASCII code."}}},
    };
    for (const auto& c : cases) {
        WorkerSetup w(c.input);
        if (c.missingInput) w.options.inputPath = U16(w.dir / "missing");
        EXPECT_EQ(w.Run(c.mode), c.outcome);
        std::vector<std::pair<std::u16string, std::u16string>> boxes;
        for (const auto& b : w.notifier.boxes) boxes.emplace_back(b.caption, b.text);
        auto expected = c.boxes;
        if (c.missingInput) expected.back().second += u" (open " + U16(w.dir / "missing") + u")";
        EXPECT_EQ(boxes, expected);
        if (c.outcome == WorkerOutcome::Succeeded) {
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
    RunControl* control = nullptr;
    int window = 0;
    void Step() override {
        RecordingProgress::Step();
        if (steps == window) control->Cancel();
    }
};

TEST(SplitWorker, CancelStopsWritingShowsNothingAndResetsTheJob) {
    for (SplitMode mode : {SplitMode::SplitBySize, SplitMode::CountLines}) {
        TempDir dir;
        WriteFile(dir / "in", std::string(10 * kWindow, '\n'));
        std::filesystem::create_directory(dir / "out");
        SplitJob job;
        ASSERT_TRUE(job.Run(CountRequest(dir / "in")));  // a count from before
        const SplitOptions options = SplitRequest(dir / "in", dir / "out", mode, kWindow);
        RecordingNotifier notifier;
        RunControl control;
        CancelAt progress;
        progress.control = &control;
        progress.window = 2;
        EXPECT_EQ(RunSplitWorker(job, options, notifier, progress, control), WorkerOutcome::Cancelled);
        EXPECT_TRUE(notifier.boxes.empty());
        EXPECT_EQ(progress.steps, 2);
        EXPECT_EQ(job.GetLineCount(), 0u);
        EXPECT_EQ(progress.clears, 1) << "the bar is emptied";
        if (mode == SplitMode::SplitBySize) {
            // Sub-file 3 was opened when window two completed sub-file 2, before the cancel
            // came; nothing was written after it.
            EXPECT_EQ(FileNames(dir / "out"), (std::vector<std::string>{"in.000001", "in.000002", "in.000003"}));
            EXPECT_EQ(ReadFile(dir / "out" / "in.000002").size(), kWindow);
            EXPECT_EQ(ReadFile(dir / "out" / "in.000003"), "");
            EXPECT_EQ(job.IncompleteSubFile(), U16(dir / "out" / "in.000003"));
        }
    }
}

// Pauses after the first window; the test resumes once the worker is parked.
struct PauseOnce : RecordingProgress {
    RunControl* control = nullptr;
    void Step() override {
        RecordingProgress::Step();
        if (steps == 1) control->Pause();
    }
};

TEST(SplitWorker, PauseParksAtTheNextWindowUntilResumed) {
    WorkerSetup w(std::string(3 * kWindow, 'z'));
    PauseOnce progress;
    progress.control = &w.control;
    w.options.mode = SplitMode::SplitBySize;
    WorkerOutcome outcome = WorkerOutcome::Failed;
    std::thread worker([&] { outcome = RunSplitWorker(w.job, w.options, w.notifier, progress, w.control); });
    for (int i = 0; i < 5000 && !w.control.IsParked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(w.control.IsParked());
    EXPECT_EQ(progress.steps, 1);
    w.control.Resume();
    worker.join();
    EXPECT_EQ(outcome, WorkerOutcome::Succeeded);
    EXPECT_EQ(FileNames(w.out).size(), 3u);
}

}  // namespace
}  // namespace qtxfs::test
