// The split job's own operations and the plan.
#include <gtest/gtest.h>

#include "tests/split/split_test_support.h"

namespace qtxfs::test {
namespace {

TEST(SplitJob, ValuesAtConstructionAndSetters) {
    SplitJob job;
    EXPECT_EQ(job.GetMode(), SplitMode::CountLines);
    EXPECT_EQ(job.GetLineTerminator(), 2u);
    EXPECT_EQ(job.GetSubFileSize(), 1u);
    EXPECT_EQ(job.GetViewSize(), 128u * 1024);
    EXPECT_EQ(job.GetCompressionLevel(), 5u);
    EXPECT_EQ(job.PlanCount(), 0u);
    job.SetLineTerminator(7);
    EXPECT_EQ(job.GetLineTerminator(), 2u);
    job.SetLineTerminator(0);
    EXPECT_EQ(job.GetLineTerminator(), 0u);

    TempDir dir;
    job.SetInputFile(U16(dir / "missing"));
    EXPECT_EQ(job.GetInputSize(), 0u);
    EXPECT_EQ(job.InputPath(), U16(dir / "missing"));
    WriteFile(dir / "in", "12345");
    job.SetInputDigestText(u"X");
    job.SetInputFile(U16(dir / "in"));
    EXPECT_EQ(job.GetInputSize(), 5u);
    EXPECT_EQ(job.InputDigestText(), u"");
}

TEST(SplitJob, ClearJobAndResetAfterRun) {
    TempDir dir;
    WriteFile(dir / "in", "a\nb\nc\n");
    SplitJob job;
    job.SetInputFile(U16(dir / "in"));
    job.SetLineTerminator(1);
    RecordingProgress progress;
    job.SetProgressTarget(&progress);
    ASSERT_TRUE(job.Run());
    EXPECT_EQ(job.LineCountText(), u"3");
    job.SetMode(SplitMode::SplitBySize);
    job.SetSubFileSize(2);
    job.BuildPlan();
    ASSERT_EQ(job.PlanCount(), 3u);

    job.ResetAfterRun();
    EXPECT_EQ(job.GetLineCount(), 3u);
    EXPECT_EQ(job.GetMode(), SplitMode::CountLines);
    EXPECT_EQ(job.PlanCount(), 3u);
    EXPECT_EQ(progress.clears, 2);  // the count's own, then the reset's
    job.Progress().Step();          // the target is forgotten
    EXPECT_EQ(progress.steps, 1);

    job.ClearJob();
    EXPECT_EQ(job.GetLineCount(), 0u);
    EXPECT_EQ(job.GetSubFileSize(), 0u);
    EXPECT_EQ(job.GetInputSize(), 0u);
    EXPECT_EQ(job.InputPath(), u"");
    EXPECT_EQ(job.PlanCount(), 0u);
}

TEST(SubFilePlan, EntriesFromSizeAndLines) {
    TempDir dir;
    WriteFile(dir / "data.csv", std::string(1000, 'x'));
    SplitJob job;
    job.SetInputFile(U16(dir / "data.csv"));
    job.SetMode(SplitMode::SplitBySize);
    job.SetSubFileSize(300);
    job.BuildPlan();
    ASSERT_EQ(job.PlanCount(), 4u);
    for (std::uint32_t e = 0; e < 4; ++e) {
        EXPECT_EQ(ToUtf8(*job.EntryName(e)), Numbered("data.csv", e + 1));
        EXPECT_TRUE(job.IsEntrySelected(e));
    }
    EXPECT_FALSE(job.IsEntrySelected(4));
    EXPECT_EQ(job.EntryName(4), nullptr);
    EXPECT_EQ(job.EntryDigestText(4), nullptr);
    job.SetEntrySelected(9, false);  // ignored
    EXPECT_FALSE(job.IsWritten(5));

    job.SetSubFileSize(250);
    job.BuildPlan();
    EXPECT_EQ(job.PlanCount(), 4u);
    job.SetSubFileSize(5000);
    job.BuildPlan();
    EXPECT_EQ(job.PlanCount(), 1u);

    // Not counted yet: the plan stays as it was.
    job.SetMode(SplitMode::SplitByLines);
    job.SetSubFileSize(2);
    job.BuildPlan();
    EXPECT_EQ(job.PlanCount(), 1u);
    job.SetSubFileSize(0);
    job.BuildPlan();
    EXPECT_EQ(job.PlanCount(), 1u);
}

TEST(SubFilePlan, CapsAtOneHundredThousandEntries) {
    TempDir dir;
    WriteFile(dir / "big", std::string(250000, 'x'));
    SplitJob job;
    job.SetInputFile(U16(dir / "big"));
    job.SetMode(SplitMode::SplitBySize);
    job.SetSubFileSize(1);
    job.BuildPlan();
    EXPECT_EQ(job.PlanCount(), 100000u);
    EXPECT_EQ(job.GetMessage(), u"Maximum number of Sub-Files exceeded.");
    EXPECT_EQ(ToUtf8(*job.EntryName(99999)), "big.100000");
}

TEST(SubFilePlan, NumbersPastSixDigitsGetSeven) {
    EXPECT_EQ(ToUtf8(SubFileName(u"f", 999999)), "f.999999");
    EXPECT_EQ(ToUtf8(SubFileName(u"f", 1234567)), "f.1234567");
    EXPECT_EQ(BaseName(u"/a/b/data.csv"), u"data.csv");
    EXPECT_EQ(BaseName(u"data.csv"), u"data.csv");
}

}  // namespace
}  // namespace qtxfs::test
