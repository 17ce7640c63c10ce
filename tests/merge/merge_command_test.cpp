// qtxfs merge: joining the parts of a split, digest lines, deletion, and failures on the
// command line.
#include <gtest/gtest.h>

#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

std::string Merge(const std::string& args) { return QtxfsProgram() + " merge --quiet " + args; }

std::size_t FileCount(const std::filesystem::path& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(directory)) ++count;
    return count;
}

TEST(MergeCommand, JoinsTheOutputOfSplitAndPrintsDigestsLikeSha1sum) {
    TempDir dir;
    WriteFile(dir / "input", Pattern(3 * kW + 12345, 7));
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && split -b 350000 input part.").exitCode, 0);
    const std::string out = (dir / "out").string();
    std::string parts;
    for (const char* suffix : {"aa", "ab", "ac", "ad", "ae"}) {
        std::string name = "part.";
        name += suffix;
        parts += ' ';
        parts += ShellQuote(dir / name);
    }
    const auto result = RunCommand(Merge("--sha1 --sha1-subfiles -o " + ShellQuote(out) + parts));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(out), ReadFile(dir / "input"));
    EXPECT_EQ(result.out, RunCommand("sha1sum " + ShellQuote(out) + parts).out);
    EXPECT_EQ(result.err, "");
}

// A repeated sub-file is refused (the job would list it once); without repeats --delete
// removes the parts.
TEST(MergeCommand, RepeatedPathIsRefusedAndDeleteRemovesTheParts) {
    TempDir dir;
    WriteFile(dir / "a", "alpha");
    WriteFile(dir / "b", "beta");
    const std::string a = ShellQuote(dir / "a"), b = ShellQuote(dir / "b");
    const auto refused = RunCommand(Merge("--delete -o " + ShellQuote(dir / "out") + " " + a + " " + a + " " + b));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("given more than once: " + (dir / "a").string()), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a"));
    const auto result = RunCommand(Merge("--delete -o " + ShellQuote(dir / "out") + " " + a + " " + b));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "out"), "alphabeta");
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b"));
    EXPECT_EQ(result.out, "");
}

// Failures are one line: the command, what failed and the system's reason where there is one.
TEST(MergeCommand, FailuresSayWhatAndWhyAndLeaveInputsAlone) {
    TempDir dir;
    WriteFile(dir / "a", Pattern(2 * kW, 3));
    WriteFile(dir / "b", Pattern(kW, 4));
    const std::string a = ShellQuote(dir / "a"), b = ShellQuote(dir / "b"), out = ShellQuote(dir / "out");
    struct Case {
        const char* name;
        std::string command;
        std::string error;  // the line on stderr
    };
    const Case cases[] = {
        {"missing sub-file", Merge("--delete -o " + out + " " + a + " " + ShellQuote(dir / "gone")),
         "qtxfs merge: cannot open sub-file " + (dir / "gone").string() + " for reading: No such file or directory"},
        {"sub-file is a folder", Merge("-o " + out + " " + a + " " + ShellQuote(dir.Path())),
         "qtxfs merge: cannot open sub-file " + dir.Path().string() + " for reading: Is a directory"},
        {"output is an input", Merge("-o " + b + " " + a + " " + b),
         "qtxfs merge: the output file [" + (dir / "b").string() + "] is one of the sub-files to merge."},
        // A file size limit makes reserving the output fail as a full disk would.
        {"no room for the output", "ulimit -f 1000 && " + Merge("--delete -o " + out + " " + a + " " + b),
         "qtxfs merge: cannot reserve space for output file " + (dir / "out").string() + ": File too large"},
        {"output in a missing folder", Merge("-o " + ShellQuote(dir / "none" / "out") + " " + a + " " + b),
         "qtxfs merge: cannot create output file " + (dir / "none" / "out").string() + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "out", "earlier output");
        const auto result = RunCommand(c.command);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.error + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ReadFile(dir / "out"), "earlier output");
        EXPECT_EQ(FileCount(dir.Path()), 3u);  // no temporary file left beside it
        EXPECT_EQ(ReadFile(dir / "a"), Pattern(2 * kW, 3));
        EXPECT_EQ(ReadFile(dir / "b"), Pattern(kW, 4));
    }
}

TEST(MergeCommand, UsageErrors) {
    for (const char* args : {"merge a b", "merge -o", "merge -o out", "merge --bogus -o out a"}) {
        const auto result = RunCommand(QtxfsProgram() + " " + args);
        EXPECT_EQ(result.exitCode, 2) << args;
        EXPECT_NE(result.err.find("usage: qtxfs merge"), std::string::npos) << args << result.err;
    }
}

// Paths are as long as the system takes them: an input deep in nested folders (past the 259
// characters older versions stopped at) splits and merges back, and a name past the system's
// own limit is reported with the system's error, not cut to another name.
TEST(LongPaths, SplitAndMergeDeepInNestedFolders) {
    TempDir dir;
    std::filesystem::path deep = dir.Path();
    for (int level = 0; level < 4; ++level) deep /= "folder-" + std::to_string(level) + "-" + std::string(80, 'f');
    std::filesystem::create_directories(deep / "parts");
    ASSERT_GT(deep.string().size(), 300u);
    const std::string bytes = Pattern(2 * kW + 777, 9);
    WriteFile(deep / "input.bin", bytes);
    const auto split = RunCommand(QtxfsProgram() + " split --quiet " + ShellQuote(deep / "input.bin") + " -o " +
                                  ShellQuote(deep / "parts") + " --bytes " + std::to_string(kW));
    ASSERT_EQ(split.exitCode, 0) << split.err;
    std::string parts;
    for (const char* n : {"000001", "000002", "000003"})
        parts += " " + ShellQuote(deep / "parts" / (std::string("input.bin.") + n));
    const auto merge = RunCommand(Merge("-o " + ShellQuote(deep / "joined.bin") + parts));
    ASSERT_EQ(merge.exitCode, 0) << merge.err;
    EXPECT_EQ(ReadFile(deep / "joined.bin"), bytes);

    const auto tooLong = RunCommand(Merge("-o " + ShellQuote(deep / std::string(300, 'n')) + parts));
    EXPECT_EQ(tooLong.exitCode, 1) << tooLong.err;
    EXPECT_NE(tooLong.err.find("File name too long"), std::string::npos) << tooLong.err;
}

// A split with its digest file travels: sha1sum -c and qtxfs verify pass it, both catch one
// flipped byte, and the checked merges refuse it and keep an earlier output.
TEST(IntegrityCommands, SplitDigestFileVerifyAndCheckedMerges) {
    TempDir dir;
    const std::string bytes = Pattern(3 * kW + 99, 5);
    WriteFile(dir / "data", bytes);
    std::filesystem::create_directory(dir / "parts");
    const std::string parts = ShellQuote(dir / "parts"), sums = ShellQuote(dir / "parts" / "data.sha1");
    ASSERT_EQ(RunCommand(QtxfsProgram() + " split --quiet " + ShellQuote(dir / "data") + " -o " + parts +
                         " --bytes 1000000 --sha1-subfiles")
                  .exitCode,
              0);
    // The whole file is named as a merge beside the parts will write it; it is not there yet.
    EXPECT_EQ(RunCommand("cd " + parts + " && sha1sum -c --quiet --ignore-missing data.sha1").exitCode, 0);
    const auto clean = RunCommand(QtxfsProgram() + " verify " + sums);
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(clean.out, "data: MISSING\ndata.000001: OK\ndata.000002: OK\n");

    const std::string out = ShellQuote(dir / "out");
    struct Merge {
        const char* name;
        std::string arguments;
    };
    const Merge merges[] = {
        {"from the digest file", sums},
        {"checked list", "--check " + sums + " " + ShellQuote(dir / "parts" / "data.000001") + " " +
                             ShellQuote(dir / "parts" / "data.000002")},
        {"series", "--series " + ShellQuote(dir / "parts" / "data.000002")},
    };
    for (const auto& m : merges) {
        SCOPED_TRACE(m.name);
        std::filesystem::remove(dir / "out");
        const auto r = RunCommand(QtxfsProgram() + " merge --quiet -o " + out + " " + m.arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "out"), bytes);
    }

    std::string damaged = ReadFile(dir / "parts" / "data.000002");
    damaged[10] ^= 0x40;
    WriteFile(dir / "parts" / "data.000002", damaged);
    std::filesystem::remove(dir / "data");  // the receiving side has only the parts
    const auto caught = RunCommand(QtxfsProgram() + " verify --quiet " + sums);
    EXPECT_EQ(caught.exitCode, 1);
    EXPECT_EQ(caught.out, "data.000002: FAILED\n");
    EXPECT_NE(RunCommand("cd " + parts + " && sha1sum -c --quiet --ignore-missing data.sha1").exitCode, 0);
    // The series is checked against the digest file the split left beside it.
    for (const auto& m : merges) {
        SCOPED_TRACE(m.name);
        WriteFile(dir / "out", "earlier output");
        const auto r = RunCommand(QtxfsProgram() + " merge --quiet -o " + out + " " + m.arguments);
        EXPECT_EQ(r.exitCode, 1);
        const std::string mismatch =
            "qtxfs merge: the sub-file [" + (dir / "parts" / "data.000002").string() + "] does not match its digest.\n";
        EXPECT_TRUE(r.err.ends_with(mismatch)) << r.err;
        EXPECT_EQ(ReadFile(dir / "out"), "earlier output");
    }

    std::filesystem::remove(dir / "parts" / "data.000001");
    const auto missing = RunCommand(QtxfsProgram() + " verify " + sums);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "data: MISSING\ndata.000001: MISSING\ndata.000002: FAILED\n");
    const std::string series =
        QtxfsProgram() + " merge --quiet -o " + out + " --series " + ShellQuote(dir / "parts" / "data.000002");
    const auto listed = RunCommand(series);
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.err.find("qtxfs merge: cannot open sub-file " + (dir / "parts" / "data.000001").string() +
                              " for reading: No such file or directory"),
              std::string::npos)
        << listed.err;
    std::filesystem::remove(dir / "parts" / "data.sha1");
    const auto gap = RunCommand(series);
    EXPECT_EQ(gap.exitCode, 1);
    EXPECT_EQ(gap.err, "qtxfs merge: the series has gaps; 1 sub-file number is missing: 000001.\n");
}

}  // namespace
}  // namespace qtxfs::test
