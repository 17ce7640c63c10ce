// Failures of the split runs: the message text and what stays on disk.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

// A failed call names what it did and the file: the input as given, a sub-file as the output
// directory and its name.
TEST(SplitFailure, InputOrOutputDirectoryThatCannotBeUsedIsNamedAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(FailingSplit&)> arrange;
        std::function<std::u16string(const FailingSplit&)> text;
    };
    std::vector<Case> cases = {
        {"missing input", [](FailingSplit& s) { s.options.inputPath = U16(s.dir / "missing"); },
         [](const FailingSplit& s) {
             return u"ERROR: (2) No such file or directory (open " + U16(s.dir / "missing") + u")";
         }},
        {"missing output directory", [](FailingSplit& s) { s.options.outputDirectory = U16(s.dir / "nowhere"); },
         [](const FailingSplit& s) {
             return u"ERROR: (2) No such file or directory (open " + U16(s.dir / "nowhere") + u")";
         }},
        {"output directory that is a file",
         [](FailingSplit& s) {
             WriteFile(s.dir / "file", "");
             s.options.outputDirectory = U16(s.dir / "file");
         },
         [](const FailingSplit& s) { return u"ERROR: (20) Not a directory (open " + U16(s.dir / "file") + u")"; }},
    };
    if (::geteuid() != 0) {  // root writes anyway
        cases.push_back({"read-only output directory",
                         [](FailingSplit& s) { std::filesystem::permissions(s.out, std::filesystem::perms(0555)); },
                         [](const FailingSplit& s) {
                             return u"ERROR: (13) Permission denied (lock " + U16(s.out) + u"/.in.lock)";
                         }});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingSplit s(std::string(5000, 'x'));
        c.arrange(s);
        EXPECT_FALSE(s.Run());
        EXPECT_EQ(s.job.LastErrorText(), c.text(s)) << ToUtf8(s.job.LastErrorText());
        EXPECT_TRUE(FileNames(s.out).empty());
    }
}

// An empty input splits into nothing, by size or by lines, with or without a digest file.
TEST(SplitFailure, EmptyInputSplitsIntoNothingAndLeavesNothing) {
    for (SplitMode mode : {SplitMode::SplitBySize, SplitMode::SplitByLines}) {
        FailingSplit s("");
        s.options.mode = mode;
        s.options.digestInput = true;
        s.options.digestSubFiles = true;
        s.options.writeDigestFile = true;
        EXPECT_TRUE(s.Run()) << ToUtf8(s.job.LastErrorText());
        EXPECT_TRUE(s.job.EmptyInput());
        EXPECT_EQ(s.job.InputDigestText(), u"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
        EXPECT_EQ(s.job.FinishedSubFiles(), 0u);
        EXPECT_TRUE(FileNames(s.out).empty());
    }
}

TEST(SplitFailure, LaterSubFileThatCannotBeCreatedKeepsTheFinishedOnes) {
    FailingSplit s(std::string(5000, 'x'));
    // A directory in the way of sub-file 2.
    std::filesystem::create_directory(s.out / "in.000002");
    EXPECT_FALSE(s.Run());
    EXPECT_EQ(s.job.LastErrorText(), u"ERROR: (21) Is a directory (open " + U16(s.out / "in.000002") + u")");
    EXPECT_EQ(ReadFile(s.out / "in.000001"), std::string(3000, 'x'));
}

// A sub-file that cannot be written whole never appears under its name: a split by size
// fails at the reservation before its first byte, a split by lines (whose sizes are not known
// ahead) at the write; either way its temporary file goes.
TEST(SplitFailure, FailedWriteLeavesNoPartlyWrittenSubFile) {
    const std::pair<SplitMode, const char*> cases[] = {{SplitMode::SplitBySize, "reserve"},
                                                       {SplitMode::SplitByLines, "write"}};
    for (const auto& [mode, operation] : cases) {
        SCOPED_TRACE(operation);
        FailingSplit s(std::string(2 * kWindow, 'x'), 2 * kWindow);
        s.options.mode = mode;
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit small = old;
        small.rlim_cur = 1000;
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool ok = s.Run();
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_EQ(s.job.LastErrorText(),
                  u"ERROR: (27) File too large (" + Ascii(operation) + u" " + U16(s.out / "in.000001.part") + u")");
        EXPECT_EQ(s.job.IncompleteSubFile(), U16(s.out / "in.000001"));
        EXPECT_TRUE(FileNames(s.out).empty());
    }
}

// No length limit of the program's own: a name the system calls too long is reported with the
// system's error and the whole path, never cut to another name.
TEST(SplitFailure, APathTheSystemCallsTooLongIsReportedNotCut) {
    FailingSplit s("abc");
    s.options.outputDirectory = U16(s.out) + u"/" + std::u16string(300, u'd');
    EXPECT_FALSE(s.Run());
    const std::u16string error(s.job.LastErrorText());
    EXPECT_EQ(error.rfind(u"ERROR: (36) File name too long (", 0), 0u) << ToUtf8(error);
    EXPECT_NE(error.find(s.options.outputDirectory), std::u16string::npos) << ToUtf8(error);
    EXPECT_TRUE(std::filesystem::is_empty(s.out));
}

TEST(SplitFailure, ASubFileNameThatLeadsToTheInputOrThroughALinkIsRefusedAndNothingIsLost) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& dir)> plant;  // at out/in.000001
        std::u16string text;                                          // within the error
    };
    const Case cases[] = {
        {"symbolic link to the input",
         [](const std::filesystem::path& d) { std::filesystem::create_symlink("../in", d / "out" / "in.000001"); },
         u"] is the input file itself."},
        {"hard link to the input",
         [](const std::filesystem::path& d) { std::filesystem::create_hard_link(d / "in", d / "out" / "in.000001"); },
         u"] is the input file itself."},
        {"symbolic link elsewhere",
         [](const std::filesystem::path& d) { std::filesystem::create_symlink("../victim", d / "out" / "in.000001"); },
         u"] is a symbolic link, which is not written through."},
    };
    const std::string input(5000, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingSplit s(input);
        WriteFile(s.dir / "victim", "keep me");
        c.plant(s.dir.Path());
        EXPECT_FALSE(s.Run());
        EXPECT_NE(s.job.LastErrorText().find(c.text), std::u16string::npos) << ToUtf8(s.job.LastErrorText());
        EXPECT_EQ(ReadFile(s.dir / "in"), input);
        EXPECT_EQ(ReadFile(s.dir / "victim"), "keep me");
    }
}

// Changes the input under a running job after its first window.
struct InputChanger : ProgressTarget {
    std::filesystem::path input;
    bool remove = false;
    bool grow = false;
    int steps = 0;
    void Step() override {
        if (++steps != 1) return;
        if (remove)
            std::filesystem::remove(input);
        else
            std::filesystem::resize_file(input, grow ? 5 * kWindow : kWindow + 10);
    }
};

TEST(SplitFailure, InputThatGrowsDuringTheSplitFailsWithoutADigest) {
    for (SplitMode mode : {SplitMode::SplitBySize, SplitMode::SplitByLines}) {
        FailingSplit s(std::string(4 * kWindow, '\n'), kWindow);
        s.options.mode = mode;
        s.options.digestInput = true;
        InputChanger changer;
        changer.input = s.dir / "in";
        changer.grow = true;
        s.context.progress = &changer;
        EXPECT_FALSE(s.Run());
        EXPECT_EQ(s.job.LastErrorText(), u"The size of file [" + U16(s.dir / "in") + u"] changed during the split.");
        EXPECT_EQ(s.job.InputDigestText(), u"");
    }
}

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
