// The line count: terminator rules, the code-set check, window edges and failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/split/code_set_test.h"
#include "tests/split/split_test_support.h"

namespace qtxfs::test {
namespace {

struct CountCase {
    std::string bytes;
    LineTerminator terminator;
    std::uint64_t expected;
};

TEST(LineCount, CountsTheTerminatorByteOfTheSetting) {
    using enum LineTerminator;
    const CountCase cases[] = {
        {"a\nb\nc", Lf, 2}, {"a\r\nb\r\n", CrLf, 2}, {"a\r\nb\r\n", Cr, 2}, {"a\rb\r", CrLf, 0},
        {"a\rb\r", Cr, 2},  {"a\nb\n", Cr, 0},       {"x", Lf, 0},          {"\n", CrLf, 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFile(dir / "in", c.bytes);
        SplitJob job;
        ASSERT_TRUE(job.Run(CountRequest(dir / "in", c.terminator))) << c.bytes;
        EXPECT_EQ(job.GetLineCount(), c.expected) << c.bytes << " setting " << static_cast<int>(c.terminator);
        EXPECT_EQ(job.BytesRead(), c.bytes.size());
    }
}

TEST(LineCount, TerminatorsOnAndAroundWindowEdgesCountOnce) {
    const std::size_t w = SplitJob::kWindowSize;
    std::string text(3 * w + 17, 'x');
    std::uint64_t expected = 0;
    for (std::size_t at : {w - 2, w - 1, w, w + 1, 2 * w - 1, 3 * w, 3 * w + 16}) {
        text[at] = '\n';
        ++expected;
    }
    text[2 * w - 2] = '\r';  // a CR LF pair inside window two
    text[3 * w - 1] = '\r';  // this CR and the LF at 3w straddle the edge
    TempDir dir;
    WriteFile(dir / "in", text);
    SplitJob job;
    RecordingProgress progress;
    ASSERT_TRUE(job.Run(CountRequest(dir / "in"), {nullptr, &progress}));
    EXPECT_EQ(job.GetLineCount(), expected);
    EXPECT_EQ(job.BytesRead(), text.size());
    EXPECT_EQ(progress.starts, std::vector<std::uint32_t>{4});
    EXPECT_EQ(progress.steps, 4);
    EXPECT_EQ(progress.clears, 1);
    ASSERT_TRUE(job.Run(CountRequest(dir / "in", LineTerminator::Cr)));
    EXPECT_EQ(job.GetLineCount(), 2u);
}

TEST(LineCount, RefusesWhatIsNotSingleByteText) {
    TempDir dir;
    const std::pair<std::string, const char16_t*> cases[] = {
        {"", u"Invalid Code Set, file is not ASCII code."},
        {"\xFF\xFE"
         "a\0",
         u"Invalid Code Set, file is not ASCII code."},
        {"\xFE\xFF\0a", u"Invalid Code Set, file is not ASCII code."},
        {std::string("a\0b\0\n\0", 6), u"Invalid Code Set, file is not ASCII code."},
        {std::string("\0a\0b\0\n", 6), u"Invalid Code Set, file is not ASCII code."},
    };
    for (const auto& [bytes, message] : cases) {
        WriteFile(dir / "in", bytes);
        SplitJob job;
        EXPECT_FALSE(job.Run(CountRequest(dir / "in")));
        EXPECT_EQ(job.LastErrorText(), std::u16string_view(message));
    }
    SplitJob job;
    EXPECT_FALSE(job.Run(CountRequest(dir / "missing")));
    EXPECT_EQ(job.LastErrorText(), u"Failed to open/read file.");
}

TEST(LineCount, CodeSetOfOrdinaryTextAndShortFiles) {
    const std::uint8_t ascii[] = {'a', 'b', '\n', 'c'};
    EXPECT_FALSE(LooksLikeUtf16(ascii, 4));
    const std::uint8_t utf8[] = {0xC3, 0xA4, 'x', '\n'};
    EXPECT_FALSE(LooksLikeUtf16(utf8, 4));
    const std::uint8_t one[] = {'a'};
    EXPECT_FALSE(LooksLikeUtf16(one, 1));
    const std::uint8_t mixed[] = {'a', 0, 0, 'b'};
    EXPECT_FALSE(LooksLikeUtf16(mixed, 4));
}

TEST(LineCount, FailedCountKeepsThePreviousCount) {
    TempDir dir;
    WriteFile(dir / "in", "a\nb\n");
    SplitJob job;
    ASSERT_TRUE(job.Run(CountRequest(dir / "in", LineTerminator::Lf)));
    WriteFile(dir / "in", "\xFF\xFE");
    EXPECT_FALSE(job.Run(CountRequest(dir / "in", LineTerminator::Lf)));
    EXPECT_EQ(job.GetLineCount(), 2u);
    EXPECT_EQ(job.LineCountText(), u"2");
}

TEST(LineCount, UnreadableFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    WriteFile(dir / "locked", "a\n");
    ::chmod((dir / "locked").c_str(), 0);
    std::vector<std::filesystem::path> unreadable{dir / "folder"};
    if (::geteuid() != 0) unreadable.push_back(dir / "locked");  // root reads it anyway
    for (const auto& path : unreadable) {
        SplitJob job;
        EXPECT_FALSE(job.Run(CountRequest(path)));
        EXPECT_EQ(job.LastErrorText(), u"Failed to open/read file.") << path;
    }
}

}  // namespace
}  // namespace qtxfs::test
