// qtxfs sha1 against the system's sha1sum.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

TEST(Sha1Command, AgreesWithSha1sum) {
    TempDir dir;
    std::string args, sums;
    // The large file first: files are hashed side by side, and the small ones finish before it,
    // yet the lines keep the order of the arguments.
    for (std::size_t size : {8000000, 0, 1, 55, 56, 63, 64, 65, 1000000}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 8));
        const auto path = dir / ("f" + std::to_string(size));
        WriteFile(path, bytes);
        args += " " + ShellQuote(path);
    }
    const auto ours = RunCommand(QtxfsProgram() + " sha1" + args);
    const auto theirs = RunCommand("sha1sum" + args);
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    EXPECT_EQ(ours.out, theirs.out);
    // The line format is the one sha1sum -c reads.
    WriteFile(dir / "sums", ours.out);
    const auto check = RunCommand("sha1sum -c --quiet " + ShellQuote(dir / "sums"));
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST(Sha1Command, UnreadableFileIsReportedAndOthersStillHashed) {
    TempDir dir;
    WriteFile(dir / "a", "abc");
    const auto result =
        RunCommand(QtxfsProgram() + " sha1 " + ShellQuote(dir / "missing") + " " + ShellQuote(dir / "a"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "qtxfs sha1: ERROR: (2) No such file or directory (open " + (dir / "missing").string() + ")\n");
    EXPECT_EQ(result.out, "a9993e364706816aba3e25717850c26c9cd0d89d  " + (dir / "a").string() + "\n");
}

TEST(Sha1Command, UsageErrors) {
    for (const char* args : {"sha1 --bogus x", "nosuchcommand"}) {
        const auto result = RunCommand(QtxfsProgram() + " " + args);
        EXPECT_EQ(result.exitCode, 2) << args;
        EXPECT_NE(result.err.find("usage:"), std::string::npos) << args;
    }
    EXPECT_EQ(RunCommand(QtxfsProgram() + " --help").exitCode, 0);
    EXPECT_EQ(RunCommand(QtxfsProgram() + " --version").exitCode, 0);
}

}  // namespace
}  // namespace qtxfs::test
