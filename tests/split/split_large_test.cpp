// Inputs past 4 GiB: sparse files with data after the 4 GiB mark; only the sub-files past the
// mark are written.
#include <gtest/gtest.h>

#include "engine/digest/file_digest.h"
#include "tests/split/split_test_support.h"

namespace qtxfs::test {
namespace {

constexpr std::uint64_t kFourGiB = 4ull << 30;
constexpr std::uint64_t kWindow = SplitJob::kWindowSize;

class LargeSplit : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once and the test body does not run, so neither the input
        // nor the job is prepared in that case.
        if (FreeDiskSpace(dir_.Path()) < (64ull << 20)) GTEST_SKIP() << "less than 64 MiB free disk space";
        // Line feeds on, just before and just after a window edge past 4 GiB.
        tail_ = std::string(3 * kWindow + 1234, 'q');
        // The offsets count from the start of the tail. The last one, 3 * kWindow + 1232, leaves a
        // single byte after it, and that byte is the unterminated rest the line split expects as
        // its sixth sub-file.
        for (std::uint64_t at : {std::uint64_t{0}, kWindow - 1, kWindow, 2 * kWindow + 1, 3 * kWindow + 1232})
            tail_[at] = '\n';
        // Five zero bytes lie between the 4 GiB mark and the tail, so the tail does not begin on
        // the mark itself.
        size_ = kFourGiB + 5 + tail_.size();
        WriteSparseFile(dir_ / "big", size_, kFourGiB + 5, tail_);
        std::filesystem::create_directory(dir_ / "out");
        job_.SetInputFile(U16(dir_ / "big"));
        options_ = SplitRequest(dir_ / "big", dir_ / "out", SplitMode::CountLines, 1, LineTerminator::Lf);
    }
    bool CountLines() { return job_.Run(options_); }
    TempDir dir_;
    SplitJob job_;
    SplitOptions options_;
    std::string tail_;
    std::uint64_t size_ = 0;
};

TEST_F(LargeSplit, CountsLineFeedsPastFourGiB) {
    ASSERT_EQ(job_.GetInputSize(), size_);
    ASSERT_TRUE(CountLines()) << ToUtf8(job_.LastErrorText());
    // The hole reads as zero bytes and holds no line feeds, so the count is just the five set in
    // the tail.
    EXPECT_EQ(job_.GetLineCount(), 5u);
    EXPECT_EQ(job_.BytesRead(), size_);
}

TEST_F(LargeSplit, BySizeWritesTheSubFilePastTheMarkAndDigestsTheWholeInput) {
    options_.mode = SplitMode::SplitBySize;
    options_.subFileSize = 1ull << 30;
    options_.digestInput = true;
    job_.BuildPlan(options_);
    ASSERT_EQ(job_.PlanCount(), 5u);
    // Deselecting the first four entries keeps 4 GiB of zeros off the disk. The run still reads
    // the whole input, which the input digest needs.
    for (std::uint32_t e = 0; e < 4; ++e) job_.SetEntrySelected(e, false);
    ASSERT_TRUE(job_.Run(options_)) << ToUtf8(job_.LastErrorText());
    EXPECT_EQ(FileNames(dir_ / "out"), std::vector<std::string>{"big.000005"});
    // The fifth sub-file starts exactly at 4 x 1 GiB, so it holds the five zero bytes and then the
    // tail.
    EXPECT_EQ(ReadFile(dir_ / "out" / "big.000005"), std::string(5, '\0') + tail_);
    EXPECT_EQ(job_.BytesRead(), size_);
    // The digest taken while splitting has to equal one taken by reading the file on its own.
    std::u16string digest, error;
    ASSERT_TRUE(DigestFile(dir_ / "big", digest, error));
    EXPECT_EQ(job_.InputDigestText(), digest);
}

TEST_F(LargeSplit, ByLinesCutsOnTheLineFeedsPastTheMark) {
    // The count has to come first, since a plan by lines is made from the line count.
    ASSERT_TRUE(CountLines());
    options_.mode = SplitMode::SplitByLines;
    job_.BuildPlan(options_);
    ASSERT_EQ(job_.PlanCount(), 6u);  // five lines and the unterminated rest
    // Entry 0 is the hole, the five zero bytes and the first line feed, over 4 GiB in all, so it
    // is left out.
    job_.SetEntrySelected(0, false);
    ASSERT_TRUE(job_.Run(options_)) << ToUtf8(job_.LastErrorText());
    // Dropping the tail's first byte removes the line feed that ends sub-file 1. The five parts
    // left are therefore sub-files 2 to 6, hence k + 2 below.
    const auto parts = CutByLines(tail_.substr(1), 1, '\n');
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(FileNames(dir_ / "out").size(), 5u);
    std::string joined;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        EXPECT_EQ(ReadFile(dir_ / "out" / Numbered("big", k + 2)), parts[k]) << k;
        joined += parts[k];
    }
    EXPECT_EQ(joined, tail_.substr(1));
}

}  // namespace
}  // namespace qtxfs::test
