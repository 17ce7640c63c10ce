// Failures of the split runs: the message text and what stays on disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/split/split_test_support.h"

namespace qtxfs::test {
namespace {

constexpr std::size_t kWindow = SplitJob::kWindowSize;

struct FailingSplit {
    TempDir dir;
    SplitJob job;
    std::filesystem::path out = dir / "out";
    SplitOptions options;
    SplitRunContext context;
    explicit FailingSplit(const std::string& input, std::uint64_t size = 3000) {
        std::filesystem::create_directory(out);
        WriteFile(dir / "in", input);
        options = SplitRequest(dir / "in", out, SplitMode::SplitBySize, size);
    }
    bool Run() { return job.Run(options, context); }
};

TEST(SplitFailure, MissingInputCreatesNothing) {
    FailingSplit s("x");
    s.options.inputPath = U16(s.dir / "missing");
    EXPECT_FALSE(s.Run());
    EXPECT_EQ(s.job.LastErrorText(), u"ERROR: (2) No such file or directory");
    EXPECT_TRUE(FileNames(s.out).empty());
}

TEST(SplitFailure, EmptyInputFailsAtTheMappingAndLeavesAnEmptyFirstSubFile) {
    FailingSplit s("");
    EXPECT_FALSE(s.Run());
    EXPECT_EQ(s.job.LastErrorText(), u"ERROR: (22) Invalid argument");
    EXPECT_EQ(FileNames(s.out), std::vector<std::string>{"in.000001"});
    EXPECT_EQ(ReadFile(s.out / "in.000001"), "");
}

TEST(SplitFailure, MissingOutputDirectory) {
    FailingSplit s(std::string(5000, 'x'));
    s.options.outputDirectory = U16(s.dir / "nowhere");
    EXPECT_FALSE(s.Run());
    EXPECT_EQ(s.job.LastErrorText(), u"ERROR: (2) No such file or directory");
}

TEST(SplitFailure, LaterSubFileThatCannotBeCreatedKeepsTheFinishedOnes) {
    FailingSplit s(std::string(5000, 'x'));
    // A directory in the way of sub-file 2.
    std::filesystem::create_directory(s.out / "in.000002");
    EXPECT_FALSE(s.Run());
    EXPECT_EQ(s.job.LastErrorText(), u"ERROR: (21) Is a directory");
    EXPECT_EQ(ReadFile(s.out / "in.000001"), std::string(3000, 'x'));
}

TEST(SplitFailure, FailedWriteLeavesThePartlyWrittenSubFile) {
    FailingSplit s(std::string(2 * kWindow, 'x'), 2 * kWindow);
    struct rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = s.Run();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.job.LastErrorText(), u"ERROR: (27) File too large");
    EXPECT_EQ(ReadFile(s.out / "in.000001").size(), 1000u);
}

TEST(SplitFailure, PathLongerThanItsFieldIsRefusedNotCut) {
    FailingSplit s("abc");
    s.options.outputDirectory = U16(s.out) + u"/" + std::u16string(300, u'd');
    EXPECT_FALSE(s.Run());
    EXPECT_EQ(s.job.LastErrorText(), u"ERROR: (36) File name too long");
}

// Changes the input under a running job after its first window.
struct InputChanger : ProgressTarget {
    std::filesystem::path input;
    bool remove = false;
    int steps = 0;
    void Step() override {
        if (++steps != 1) return;
        if (remove) std::filesystem::remove(input);
        else std::filesystem::resize_file(input, kWindow + 10);
    }
};

TEST(SplitFailure, InputThatShrinksOrVanishesDuringTheRunDoesNotCrash) {
    for (SplitMode mode : {SplitMode::SplitBySize, SplitMode::SplitByLines, SplitMode::CountLines}) {
        FailingSplit s(std::string(4 * kWindow, '\n'), kWindow);
        s.options.mode = mode;
        InputChanger changer;
        changer.input = s.dir / "in";
        s.context.progress = &changer;
        EXPECT_FALSE(s.Run());
        EXPECT_EQ(s.job.LastErrorText(), u"The input file became shorter while it was being read.");
    }
    // A file removed while open stays readable to the end.
    FailingSplit s(std::string(4 * kWindow, 'y'), kWindow);
    InputChanger changer;
    changer.input = s.dir / "in";
    changer.remove = true;
    s.context.progress = &changer;
    EXPECT_TRUE(s.Run()) << ToUtf8(s.job.LastErrorText());
    EXPECT_EQ(FileNames(s.out).size(), 4u);
}

}  // namespace
}  // namespace qtxfs::test
