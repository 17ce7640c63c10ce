// qtxfs count, plan and split against wc -l and split(1).
#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include "tests/split/split_test_support.h"
#include "tests/support/openssl_sha1.h"

namespace qtxfs::test {
namespace {

constexpr std::size_t kWindow = SplitJob::kWindowSize;

std::string Text(std::size_t lines, bool finalTerminator, unsigned seed, const std::string& eol = "\n") {
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text.append(random() % 23 == 0 ? kWindow / 3 : random() % 90, static_cast<char>('A' + i % 26));
        if (i + 1 < lines || finalTerminator) text += eol;
    }
    return text;
}

std::string Q(const std::filesystem::path& p) { return ShellQuote(p.string()); }

// Runs our split and split(1) with the same cut and compares names and contents.
void ExpectSameAsGnuSplit(const std::string& input, const std::string& ours, const std::string& theirs) {
    TempDir dir;
    WriteFile(dir / "in.txt", input);
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    const auto r = RunCommand(QtxfsProgram() + " split " + Q(dir / "in.txt") + " -o " + Q(dir / "a") + " " + ours);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto g = RunCommand("split -a 6 --numeric-suffixes=1 " + theirs + " " + Q(dir / "in.txt") + " " +
                              Q(dir / "b" / "in.txt."));
    ASSERT_EQ(g.exitCode, 0) << g.err;
    const auto names = FileNames(dir / "a");
    ASSERT_EQ(names, FileNames(dir / "b"));
    for (const auto& name : names) EXPECT_EQ(ReadFile(dir / "a" / name), ReadFile(dir / "b" / name)) << name;
}

TEST(SplitCommand, SameSubFilesAsGnuSplitBySize) {
    struct Case {
        std::size_t size;
        std::string ours, theirs;
    };
    const Case cases[] = {
        {1000000, "--bytes 300000", "-b 300000"},
        {4 * kWindow, "--kb 128", "-b 128K"},
        {4 * kWindow + 1, "--kb 128", "-b 128K"},
        {3 * kWindow, "--bytes 200000", "-b 200000"},
        {500, "--mb 1", "-b 1M"},
        {70000, "--bytes 999", "-b 999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ours + " of " + std::to_string(c.size));
        std::mt19937 random(static_cast<unsigned>(c.size));
        std::string input(c.size, '\0');
        for (auto& b : input) b = static_cast<char>(random());
        ExpectSameAsGnuSplit(input, c.ours, c.theirs);
    }
}

TEST(SplitCommand, SameSubFilesAsGnuSplitByLines) {
    for (bool finalTerminator : {true, false}) {
        for (const char* lines : {"1", "7", "100", "5000"}) {
            SCOPED_TRACE(std::string(lines) + (finalTerminator ? " terminated" : " open"));
            ExpectSameAsGnuSplit(Text(2000, finalTerminator, 3), std::string("--terminator lf --lines ") + lines,
                                 std::string("-l ") + lines);
        }
    }
    // CR LF text cut on its line feeds.
    ExpectSameAsGnuSplit(Text(900, true, 4, "\r\n"), "--lines 50", "-l 50");
}

TEST(SplitCommand, OnlyWritesTheChosenSubFilesAndPrintsDigests) {
    TempDir dir;
    const std::string text = Text(1000, false, 8);
    WriteFile(dir / "in.txt", text);
    const auto parts = CutByLines(text, 100, '\n');
    std::filesystem::create_directory(dir / "out");
    const auto r = RunCommand(QtxfsProgram() + " split " + Q(dir / "in.txt") + " -o " + Q(dir / "out") +
                              " --lines 100 --terminator lf --only 2,5-7 --sha1 --sha1-subfiles");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FileNames(dir / "out"), (std::vector<std::string>{"in.txt.000002", "in.txt.000005", "in.txt.000006",
                                                                "in.txt.000007", "in.txt.sha1"}));
    std::string expected;
    auto line = [&](const std::string& bytes, const std::string& path) {
        ReferenceSha1 sha;
        sha.Update(bytes.data(), bytes.size());
        std::string digits = ToUtf8(sha.Text());
        for (char& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        expected += digits + "  " + path + "\n";
    };
    line(text, (dir / "in.txt").string());
    for (int n : {2, 5, 6, 7}) {
        EXPECT_EQ(ReadFile(dir / "out" / Numbered("in.txt", n)), parts[n - 1]);
        line(parts[n - 1], (dir / "out" / Numbered("in.txt", n)).string());
    }
    EXPECT_EQ(r.out, expected);

    const auto beyond = RunCommand(QtxfsProgram() + " split " + Q(dir / "in.txt") + " -o " + Q(dir / "out") +
                                   " --lines 100 --terminator lf --only 11");
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.err.find("no sub-file 11"), std::string::npos) << beyond.err;
}

TEST(CountCommand, AgreesWithWcAndReportsFailures) {
    TempDir dir;
    const std::string text = Text(3000, true, 5, "\r\n");
    WriteFile(dir / "crlf", text);
    const auto wc = RunCommand("wc -l < " + Q(dir / "crlf"));
    for (const char* terminator : {"", "--terminator lf ", "--terminator crlf "}) {
        const auto r = RunCommand(QtxfsProgram() + " count " + terminator + Q(dir / "crlf"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, wc.out) << terminator;
    }
    EXPECT_EQ(RunCommand(QtxfsProgram() + " count --terminator cr " + Q(dir / "crlf")).out, "3000\n");

    WriteFile(dir / "utf16", std::string("a\0b\0", 4));
    WriteFile(dir / "empty", "");
    const std::pair<std::string, std::string> failures[] = {
        {"utf16", "invalid Code Set, file is not ASCII code."},
        {"empty", "invalid Code Set, file is not ASCII code."},
    };
    for (const auto& [name, message] : failures) {
        const auto r = RunCommand(QtxfsProgram() + " count " + Q(dir / name));
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.err,
                  "qtxfs count: failed to estimate number of lines of the file.\nqtxfs count: " + message + "\n");
    }
    // A file that cannot be opened is named.
    const auto missing = RunCommand(QtxfsProgram() + " count " + Q(dir / "missing"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              "qtxfs count: ERROR: (2) No such file or directory (open " + (dir / "missing").string() + ")\n");
}

// Without --terminator the count follows LINE_TERMINATOR of the configuration file.
TEST(CountCommand, TerminatorComesFromTheConfiguration) {
    TempDir dir;
    WriteFile(dir / "lf", "one\ntwo\nthree\n");
    const std::string config = " --config " + Q(dir / "settings.cfg");
    const auto set = RunCommand(QtxfsProgram() + config + " config set LINE_TERMINATOR 0");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(RunCommand(QtxfsProgram() + config + " count " + Q(dir / "lf")).out, "0\n");  // CR: none here
    EXPECT_EQ(RunCommand(QtxfsProgram() + config + " count --terminator lf " + Q(dir / "lf")).out, "3\n");
    WriteFile(dir / "broken.cfg", "<not xml");
    const auto broken = RunCommand(QtxfsProgram() + " --config " + Q(dir / "broken.cfg") + " count " + Q(dir / "lf"));
    EXPECT_EQ(broken.out, "3\n");
    EXPECT_NE(broken.err.find("cannot read"), std::string::npos) << broken.err;
}

TEST(PlanCommand, ListsNamesAndTheCap) {
    TempDir dir;
    WriteFile(dir / "data.csv", "a\nb\nc\nd\ne");
    auto r = RunCommand(QtxfsProgram() + " plan " + Q(dir / "data.csv") + " --lines 2 --terminator lf");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "data.csv.000001\ndata.csv.000002\ndata.csv.000003\n");
    WriteSparseFile(dir / "sparse", 250000);
    r = RunCommand(QtxfsProgram() + " plan " + Q(dir / "sparse") + " --bytes 1");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 100000);
    EXPECT_EQ(r.err, "qtxfs plan: maximum number of Sub-Files exceeded.\n");
}

// A missing output folder is made with its parents; one that cannot be made (a file stands in
// its way) is named with the reason, and nothing is split.
TEST(SplitCommand, AMissingOutputFolderIsMadeWithItsParents) {
    TempDir dir;
    WriteFile(dir / "in.bin", "0123456789abc");
    const auto made = dir / "parts" / "2026" / "run 1";
    auto r = RunCommand(QtxfsProgram() + " split " + Q(dir / "in.bin") + " -o " + Q(made) + " --bytes 10");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(made / "in.bin.000001"), "0123456789");
    EXPECT_EQ(ReadFile(made / "in.bin.000002"), "abc");

    WriteFile(dir / "taken", "a file, not a folder");
    r = RunCommand(QtxfsProgram() + " split " + Q(dir / "in.bin") + " -o " + Q(dir / "taken" / "parts") +
                   " --bytes 10");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "qtxfs split: ERROR: (20) Not a directory (mkdir " + (dir / "taken" / "parts").string() + ")\n");
}

TEST(SplitCommand, FailuresAndUsage) {
    TempDir dir;
    auto r = RunCommand(QtxfsProgram() + " split " + Q(dir / "missing") + " -o " + Q(dir.Path()) + " --bytes 10");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "qtxfs split: ERROR: (2) No such file or directory (open " + (dir / "missing").string() + ")\n");
    for (const char* args :
         {"split", "split x -o d", "split x --bytes 1", "split x -o d --bytes 0", "split x -o d --bytes 1 --lines 2",
          "split x -o d --kb 1 --only 3-1", "plan x", "count --terminator nl x"}) {
        r = RunCommand(QtxfsProgram() + " " + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << args;
    }
}

TEST(SplitCommand, InterruptKeepsWhatWasWrittenAndExits130) {
    TempDir dir;
    WriteSparseFile(dir / "big", 1ull << 30);
    std::filesystem::create_directory(dir / "out");
    // Ten million sub-files would take minutes; the interrupt comes long before the end.
    const auto r = RunCommand("timeout --preserve-status -s INT 1 " + QtxfsProgram() + " split " + Q(dir / "big") +
                              " -o " + Q(dir / "out") + " --bytes 100 --quiet");
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const auto names = FileNames(dir / "out");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(ReadFile(dir / "out" / names.front()), std::string(100, '\0'));
    // Said on stderr (which sub-file is incomplete, when one is, is the engine's to know).
    EXPECT_EQ(r.err.rfind("qtxfs split: interrupted", 0), 0u) << r.err;
}

}  // namespace
}  // namespace qtxfs::test
