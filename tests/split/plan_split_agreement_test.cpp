// qtxfs plan says what qtxfs split would do: on the same input and options both refuse or both
// go ahead, with the same exit status and the same reason.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/split/split_test_support.h"

namespace qtxfs::test {
namespace {

std::string Q(const std::filesystem::path& p) { return ShellQuote(p.string()); }

// The last line of stderr with the command's name taken out: the reason, as both give it.
std::string Reason(const std::string& err, const std::string& command) {
    std::string text = err;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::string line = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    const std::string prefix = "qtxfs " + command + ": ";
    if (line.rfind(prefix, 0) == 0) line = "qtxfs CMD: " + line.substr(prefix.size());
    const std::string usage = "usage: qtxfs " + command + " ";
    if (line.rfind(usage, 0) == 0) line = "usage";
    return line;
}

TEST(PlanAndSplit, AgreeOnEveryInput) {
    TempDir dir;
    WriteFile(dir / "two", "x\ny\n");
    WriteFile(dir / "unended", "a\nb\nc");
    WriteFile(dir / "empty", "");
    WriteFile(dir / "utf16", std::string("\xFF\xFE"
                                         "a\0\n\0",
                                         6));
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string arguments;  // after the command's name; split gets -o DIR too
        int exitCode;
    };
    const Case cases[] = {
        {"lines without a final terminator", Q(dir / "unended") + " --lines 1", 0},
        {"bytes", Q(dir / "two") + " --bytes 3", 0},
        {"an empty file by lines", Q(dir / "empty") + " --lines 1", 0},
        {"an empty file by bytes", Q(dir / "empty") + " --bytes 1", 0},
        {"UTF-16 by lines", Q(dir / "utf16") + " --lines 1", 1},
        {"UTF-16 by bytes", Q(dir / "utf16") + " --bytes 2", 0},
        {"a missing file", Q(dir / "missing") + " --bytes 1", 1},
        {"a folder", Q(dir / "folder") + " --bytes 1", 1},
        {"a FIFO", Q(dir / "fifo") + " --bytes 1", 1},
        {"size zero", Q(dir / "two") + " --bytes 0", 2},
        {"no lines", Q(dir / "two") + " --lines 0", 2},
        {"no cut", Q(dir / "two"), 2},
        {"two cuts", Q(dir / "two") + " --bytes 1 --lines 1", 2},
        {"two files", Q(dir / "two") + " " + Q(dir / "two") + " --bytes 1", 2},
        {"a bad terminator", Q(dir / "two") + " --lines 1 --terminator nl", 2},
        {"a bad percentage", Q(dir / "two") + " --bytes 1 --recovery 101", 2},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plan = RunCommand(QtxfsProgram() + " plan " + c.arguments);
        const auto split =
            RunCommand(QtxfsProgram() + " split " + c.arguments + " -o " + Q(dir / ("out" + std::to_string(++run))));
        EXPECT_EQ(plan.exitCode, c.exitCode) << plan.err;
        EXPECT_EQ(split.exitCode, c.exitCode) << split.err;
        if (c.exitCode != 0) {
            EXPECT_EQ(Reason(plan.err, "plan"), Reason(split.err, "split"));
        }
    }
}

}  // namespace
}  // namespace qtxfs::test
