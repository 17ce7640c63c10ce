// qtxfs against hostile input: inputs that are not regular files, paths that are not UTF-8,
// standard output that cannot be written, extreme --only lists, awkward file names and
// repeated merge arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

// Bounded: a command that blocks on its input is stopped and reported as 124.
CommandResult Qtxfs(const std::string& args) { return RunCommand("timeout 20 " + QtxfsProgram() + " " + args); }

class CommandHardening : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir / "in", "one\ntwo\nthree\n");
        std::filesystem::create_directory(dir / "out");
    }
    std::string Q(const std::string& name) const { return ShellQuote((dir / name).string()); }
    TempDir dir;
};

TEST_F(CommandHardening, InputThatIsNotARegularFileIsRefusedAtOnceAndNamed) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    struct Input {
        std::string path, reason;
    };
    const Input inputs[] = {
        {(dir / "fifo").string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {(dir / "folder").string(), "Is a directory"},
        {(dir / "missing").string(), "No such file or directory"},
    };
    for (const auto& input : inputs) {
        const std::string p = ShellQuote(input.path);
        for (const std::string& args :
             {"count " + p, "plan " + p + " --kb 1", "split " + p + " -o " + Q("out") + " --kb 1", "sha1 " + p}) {
            SCOPED_TRACE(args);
            const auto r = Qtxfs(args);
            EXPECT_EQ(r.exitCode, 1) << r.err;
            // Named once, after what was done to it.
            EXPECT_NE(r.err.find("ERROR: "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(input.reason), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(" (open " + input.path + ")\n"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(input.path), r.err.rfind(input.path)) << r.err;
        }
        // The merge names the sub-file in its own words, with the same reason.
        const auto r = Qtxfs("merge -o " + Q("merged") + " " + Q("in") + " " + p);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(
            r.err.starts_with("qtxfs merge: cannot open sub-file " + input.path + " for reading: " + input.reason))
            << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

// A plan answers as the split would: an empty file has no sub-files (said on stderr, exit 0),
// and a line without terminator is a sub-file.
TEST_F(CommandHardening, PlanOfAnEmptyFileOrAnOpenLineSaysWhatASplitWrites) {
    WriteFile(dir / "empty", "");
    WriteFile(dir / "noterminator", "abc");
    struct Case {
        std::string args, out, err;
    };
    const Case cases[] = {
        {"plan " + Q("empty") + " --kb 1", "",
         "qtxfs plan: " + (dir / "empty").string() + ": the file is empty, a split writes no sub-file\n"},
        {"plan " + Q("noterminator") + " --lines 1 --terminator lf", "noterminator.000001\n", ""},
    };
    for (const auto& c : cases) {
        const auto r = Qtxfs(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

// A path that is not UTF-8 would reach the engine as another name (here "od" + U+FFFD, which
// exists); every command refuses it instead.
TEST_F(CommandHardening, PathsThatAreNotUtf8AreRefused) {
    const std::string bad = (dir / "od\xFE").string();
    const auto lookalike = dir / "od\xEF\xBF\xBD";
    std::filesystem::create_directory(lookalike);
    WriteFile(bad, "data\n");
    const std::string b = ShellQuote(bad);
    for (const std::string& args :
         {"count " + b, "plan " + b + " --kb 1", "sha1 " + b, "split " + Q("in") + " -o " + b + " --kb 1",
          "split " + b + " -o " + Q("out") + " --kb 1", "merge -o " + b + " " + Q("in"),
          "merge -o " + Q("m") + " " + Q("in") + " " + b, "--config " + b + " config list"}) {
        SCOPED_TRACE(args);
        const auto r = Qtxfs(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("not a UTF-8 path"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(lookalike));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

TEST_F(CommandHardening, AFailedWriteToStandardOutputIsAnError) {
    WriteFile(dir / "part2", "four\n");
    const std::string config = "--config " + Q("settings.cfg") + " ";
    for (const std::string& args :
         {"sha1 " + Q("in"), "count --terminator lf " + Q("in"), "plan " + Q("in") + " --bytes 4",
          "split " + Q("in") + " -o " + Q("out") + " --bytes 4 --sha1",
          "merge -o " + Q("merged") + " --sha1 " + Q("in") + " " + Q("part2"), config + "config list",
          config + "config get SMTP_PORT_NO", std::string("config path"), std::string("--version")}) {
        SCOPED_TRACE(args);
        const auto r = RunCommand("timeout 20 " + QtxfsProgram() + " " + args + " > /dev/full");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("write error"), std::string::npos) << r.err;
    }
}

TEST_F(CommandHardening, OnlyListsBeyondAnyPlanAreUsageErrors) {
    std::string manyRanges = "1-100000";
    for (int i = 0; i < 500; ++i) manyRanges += ",1-100000";
    struct Case {
        std::string list;
        int exitCode;
    };
    const Case cases[] = {
        {"18446744073709551615", 2},
        {"2-18446744073709551615", 2},
        {"100001", 2},
        {"0", 2},
        {manyRanges, 1},  // possible numbers, but not in this two-entry plan
        {"2,1-2", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.substr(0, 40));
        const auto r = Qtxfs("split " + Q("in") + " -o " + Q("out") + " --bytes 8 --only " + c.list);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    }
}

// sha1sum -c must read back every digest line, whatever the file names hold.
TEST_F(CommandHardening, DigestLinesOfAwkwardNamesAreCheckable) {
    for (const std::string name : {"new\nline", "back\\slash", "both\\\nof them"}) {
        SCOPED_TRACE(name);
        TempDir d;
        WriteFile(d / name, "some bytes\nmore bytes\n");
        std::filesystem::create_directory(d / "parts");
        const std::string in = ShellQuote((d / name).string());
        const std::string parts = ShellQuote((d / "parts").string());
        std::string lines;
        for (const std::string& args :
             {"sha1 " + in, "split " + in + " -o " + parts + " --bytes 10 --sha1 --sha1-subfiles"}) {
            const auto r = Qtxfs(args);
            ASSERT_EQ(r.exitCode, 0) << args << r.err;
            lines += r.out;
        }
        const std::string p1 = ShellQuote((d / "parts" / (name + ".000001")).string());
        const std::string p2 = ShellQuote((d / "parts" / (name + ".000002")).string());
        const std::string merged = ShellQuote((d / (name + ".merged")).string());
        const auto m = Qtxfs("merge -o " + merged + " --sha1 --sha1-subfiles " + p1 + " " + p2);
        ASSERT_EQ(m.exitCode, 0) << m.err;
        lines += m.out;
        WriteFile(d / "sums", lines);
        const auto check = RunCommand("sha1sum -c " + ShellQuote((d / "sums").string()));
        EXPECT_EQ(check.exitCode, 0) << lines << check.out << check.err;
    }
}

TEST_F(CommandHardening, SplitAcceptsTheEndOfOptions) {
    WriteFile(dir / "-dash", "0123456789");
    const auto r = RunCommand("cd " + ShellQuote(dir.Path().string()) + " && " + QtxfsProgram() +
                              " split -o out --bytes 6 -- -dash");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "out" / "-dash.000002"), "6789");
}

TEST_F(CommandHardening, ARepeatedMergeArgumentIsRefusedAndNamed) {
    WriteFile(dir / "b", "b\n");
    for (const std::string& args : {Q("in") + " " + Q("in"), Q("in") + " " + Q("b") + " " + Q("in")}) {
        const auto r = Qtxfs("merge -o " + Q("merged") + " " + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("more than once: " + (dir / "in").string()), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "merged"));
    }
}

}  // namespace
}  // namespace qtxfs::test
