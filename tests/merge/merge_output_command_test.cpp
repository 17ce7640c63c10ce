// qtxfs merge -o: standard output ("-") carries the data alone, a failure after data went out
// says how much, and temporaries that killed runs left are removed and named.
#include <gtest/gtest.h>

#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

struct Parts {
    TempDir dir;
    std::string a = Pattern(kW + 321, 1), b = Pattern(2 * kW, 2);
    Parts() {
        WriteFile(dir / "a", a);
        WriteFile(dir / "b", b);
    }
    std::string Files() const { return ShellQuote(dir / "a") + " " + ShellQuote(dir / "b"); }
    // The sha1sum line of a part, the name as given.
    std::string DigestLine(const std::string& name) const {
        return RunCommand("sha1sum " + ShellQuote(dir / name)).out;
    }
};

// In a pipeline the exit status is qtxfs's, not the reader's.
std::string Piped(const std::string& qtxfsArgs, const std::string& reader) {
    return "bash -o pipefail -c " + ShellQuote(QtxfsProgram() + " merge --quiet " + qtxfsArgs + " | " + reader);
}

TEST(MergeToStandardOutput, DataAloneOnStandardOutputAndDigestLinesOnStandardError) {
    Parts p;
    const std::string data = p.a + p.b;
    const std::string got = (p.dir / "got").string();
    struct Case {
        const char* name;
        std::string command;
        std::string err;
    };
    const Case cases[] = {
        {"into a pipe", Piped("-o - " + p.Files(), "cat > " + ShellQuote(got)), ""},
        {"into a file, with digests",
         QtxfsProgram() + " merge --quiet --sha1 --sha1-subfiles -o - " + p.Files() + " > " + ShellQuote(got),
         RunCommand("cat " + p.Files() + " | sha1sum").out + p.DigestLine("a") + p.DigestLine("b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = RunCommand(c.command);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadFile(got), data);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(p.dir.Path()), {}), 3);
    }
}

// What went out cannot be called back, so the failure says how much did; the exit status is
// still a failure's.
TEST(MergeToStandardOutput, AFailureAfterDataWentOutSaysHowMuch) {
    Parts p;
    // The digest file names the whole first and its numbered parts after it; the whole's digest is wrong.
    ASSERT_EQ(RunCommand("cd " + ShellQuote(p.dir.Path()) +
                         " && ln a whole.000001 && ln b whole.000002"
                         " && { echo '0000000000000000000000000000000000000000  whole'; sha1sum whole.0*; } > sums")
                  .exitCode,
              0);
    const std::string total = std::to_string(p.a.size() + p.b.size());
    struct Case {
        const char* name;
        std::string command;
        std::string reason;  // the line under the headline
        std::string sent;    // bytes gone out, or empty: any number
        bool allData;        // standard output got every byte
    };
    const Case cases[] = {
        {"output digest does not match",
         QtxfsProgram() + " merge --quiet --check " + ShellQuote(p.dir / "sums") + " -o - " +
             ShellQuote(p.dir / "whole.000001") + " " + ShellQuote(p.dir / "whole.000002"),
         "the output file [-] does not match its digest.", total, true},
        {"reader goes away", Piped("-o - " + p.Files(), "head -c 100 > /dev/null"),
         "cannot write to output file -: Broken pipe", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = RunCommand(c.command);
        EXPECT_EQ(result.exitCode, 1);
        const std::string head = "qtxfs merge: " + c.reason + "\n";
        ASSERT_EQ(result.err.substr(0, head.size()), head) << result.err;
        const std::string tail = result.err.substr(head.size());
        const std::string counted = tail.substr(std::string("qtxfs merge: ").size());
        const std::string sent = counted.substr(0, counted.find(' '));
        if (!c.sent.empty()) {
            EXPECT_EQ(sent, c.sent);
        }
        EXPECT_EQ(tail, "qtxfs merge: " + sent + " bytes were written to [-] already; they cannot be taken back.\n");
        if (c.allData) {
            EXPECT_EQ(result.out, p.a + p.b);
        }
    }
}

TEST(MergeLeftovers, AnEarlierRunsTemporaryIsRemovedAndNamed) {
    Parts p;
    const auto leftover = p.dir / ".out.Kil1ed.part";
    WriteFile(leftover, "part of an earlier run");
    WriteFile(p.dir / ".other.Kil1ed.part", "another output's");
    const auto result = RunCommand(QtxfsProgram() + " merge --quiet -o " + ShellQuote(p.dir / "out") + " " + p.Files());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "qtxfs merge: removed leftover temporary " + leftover.string() + "\n");
    EXPECT_EQ(ReadFile(p.dir / "out"), p.a + p.b);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(p.dir / ".other.Kil1ed.part"));
}

}  // namespace
}  // namespace qtxfs::test
