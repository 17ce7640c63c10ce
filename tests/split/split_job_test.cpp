// The split job's own operations and the plan.
#include <gtest/gtest.h>

#include "tests/split/split_test_support.h"

namespace qtxfs::test {
namespace {

// The terminator byte is the one the splitter cuts after, so CrLf maps to 10 (LF) while only Cr
// maps to 13.
TEST(SplitJob, ValuesAtConstructionAndTheInput) {
    SplitJob job;
    EXPECT_EQ(job.GetViewSize(), 128u * 1024);
    EXPECT_EQ(job.PlanCount(), 0u);
    EXPECT_EQ(SplitOptions{}.lineTerminator, LineTerminator::CrLf);
    EXPECT_EQ(SplitOptions{}.delivery.level, 5);
    // CR LF cuts at the LF, as LF does.
    struct TerminatorCase {
        LineTerminator terminator;
        std::uint8_t byte;
    };
    SplitOptions options;
    for (const auto& c : {TerminatorCase{LineTerminator::Cr, 13}, TerminatorCase{LineTerminator::Lf, 10},
                          TerminatorCase{LineTerminator::CrLf, 10}}) {
        options.lineTerminator = c.terminator;
        EXPECT_EQ(options.TerminatorByte(), c.byte);
    }

    TempDir dir;
    // A path that does not exist is still kept as the input path, and its size reads as 0 rather
    // than raising an error.
    job.SetInputFile(U16(dir / "missing"));
    EXPECT_EQ(job.GetInputSize(), 0u);
    EXPECT_EQ(job.InputPath(), U16(dir / "missing"));
    WriteFile(dir / "in", "12345");
    job.SetInputFile(U16(dir / "in"));
    EXPECT_EQ(job.GetInputSize(), 5u);
    // Setting an input does not digest it, so the text stays empty until a run fills it.
    EXPECT_EQ(job.InputDigestText(), u"");
}

TEST(SplitJob, ANewInputForgetsWhatTheLastOneLeftAndResetKeepsTheResults) {
    TempDir dir;
    WriteFile(dir / "in", "a\nb\nc\n");
    SplitJob job;
    job.SetInputFile(U16(dir / "in"));
    RecordingProgress progress;
    ASSERT_TRUE(job.Run(CountRequest(dir / "in", LineTerminator::Lf), {nullptr, &progress}));
    EXPECT_EQ(job.LineCountText(), u"3");
    EXPECT_EQ(progress.clears, 1);
    // Six bytes cut by 2 give the three entries checked below.
    EXPECT_TRUE(job.BuildPlan(SplitRequest(dir / "in", dir.Path(), SplitMode::SplitBySize, 2)));
    ASSERT_EQ(job.PlanCount(), 3u);

    job.ResetAfterRun();
    EXPECT_EQ(job.GetLineCount(), 3u);
    EXPECT_EQ(job.PlanCount(), 3u);

    // The same path is given again on purpose: the line count and the plan go even when the input
    // has not changed, because both belong to the earlier setting.
    job.SetInputFile(U16(dir / "in"));
    EXPECT_EQ(job.GetLineCount(), 0u);
    EXPECT_EQ(job.PlanCount(), 0u);
    job.ClearJob();
    EXPECT_EQ(job.GetInputSize(), 0u);
    EXPECT_EQ(job.InputPath(), u"");
}

TEST(SubFilePlan, EntriesFromSizeAndLines) {
    TempDir dir;
    // 1000 bytes by 300 make 300 + 300 + 300 + 100, so four entries. Entry indexes start at 0 and
    // the numbers in the names at 1.
    WriteFile(dir / "data.csv", std::string(1000, 'x'));
    SplitJob job;
    job.SetInputFile(U16(dir / "data.csv"));
    SplitOptions options = SplitRequest(dir / "data.csv", dir.Path(), SplitMode::SplitBySize, 300);
    job.BuildPlan(options);
    ASSERT_EQ(job.PlanCount(), 4u);
    for (std::uint32_t e = 0; e < 4; ++e) {
        EXPECT_EQ(ToUtf8(*job.EntryName(e)), Numbered("data.csv", e + 1));
        EXPECT_TRUE(job.IsEntrySelected(e));
    }
    // Index 4 is one past the last entry. Out of range reads as not selected or as a null pointer,
    // so callers must test the pointer before using it.
    EXPECT_FALSE(job.IsEntrySelected(4));
    EXPECT_EQ(job.EntryName(4), nullptr);
    EXPECT_EQ(job.EntryDigestText(4), nullptr);
    job.SetEntrySelected(9, false);  // ignored
    EXPECT_FALSE(job.Plan().IsWritten(5));

    // An exact division adds no empty last entry: 1000 by 250 is four. A sub-file size above the
    // input size still plans one entry.
    options.subFileSize = 250;
    job.BuildPlan(options);
    EXPECT_EQ(job.PlanCount(), 4u);
    options.subFileSize = 5000;
    job.BuildPlan(options);
    EXPECT_EQ(job.PlanCount(), 1u);

    // Not counted yet: the plan stays as it was.
    options.mode = SplitMode::SplitByLines;
    options.subFileSize = 2;
    job.BuildPlan(options);
    EXPECT_EQ(job.PlanCount(), 1u);
    // A size of zero leaves the plan alone too, so the single entry from the 5000-byte plan is
    // still there.
    options.subFileSize = 0;
    job.BuildPlan(options);
    EXPECT_EQ(job.PlanCount(), 1u);
}

TEST(SubFilePlan, CapsAtOneHundredThousandEntries) {
    TempDir dir;
    WriteFile(dir / "big", std::string(250000, 'x'));
    SplitJob job;
    // One byte per sub-file would need 250000 entries. BuildPlan returns false but keeps the first
    // 100000, and the last of them, index 99999, carries number 100000. No input is set on the job
    // first, so the size comes from the path in the options.
    EXPECT_FALSE(job.BuildPlan(SplitRequest(dir / "big", dir.Path(), SplitMode::SplitBySize, 1)));
    EXPECT_EQ(job.PlanCount(), 100000u);
    EXPECT_EQ(job.LastErrorText(), u"Maximum number of Sub-Files exceeded.");
    EXPECT_EQ(ToUtf8(*job.EntryName(99999)), "big.100000");
}

TEST(SubFilePlan, NumbersPastSixDigitsGetSeven) {
    // Six digits is a minimum width, not a limit: 999999 fills it exactly and 1234567 is written
    // whole, not cut.
    EXPECT_EQ(ToUtf8(SubFileName(u"f", 999999)), "f.999999");
    EXPECT_EQ(ToUtf8(SubFileName(u"f", 1234567)), "f.1234567");
    EXPECT_EQ(BaseName(u"/a/b/data.csv"), u"data.csv");
    EXPECT_EQ(BaseName(u"data.csv"), u"data.csv");
}

}  // namespace
}  // namespace qtxfs::test
