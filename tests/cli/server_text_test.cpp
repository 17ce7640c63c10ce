// Servers' replies and file names reach the terminal through both front ends as text, never as
// terminal control: a hostile banner cannot clear the screen or set the window title.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tests/mailer/mail_test_support.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

using postlark::test::ScriptedServer;

// Stopped after a minute should a command hang.
CommandResult Bounded(const std::string& commandLine) { return RunCommand("timeout 60 " + commandLine); }

std::string Q(const std::filesystem::path& path) { return ShellQuote(path.string()); }

// ESC, BEL and the C1 control U+009B, each of which a terminal takes as control.
bool HoldsTerminalControl(const std::string& text) {
    return text.find_first_of("\x1b\x07") != std::string::npos || text.find("\xc2\x9b") != std::string::npos;
}

TEST(ServerTextOnTheTerminal, AHostileGreetingIsShownEscapedByBothFrontEnds) {
    // Clears the screen, sets the window title, starts a colour with the one-character CSI.
    const std::string banner =
        "554 \x1b[2J\x1b]0;owned\x07\xc2\x9b"
        "31mgo away\r\n";
    const std::string shown = "554 \\x1b[2J\\x1b]0;owned\\x07\\u009b31mgo away";
    struct Case {
        const char* frontEnd;
        std::function<CommandResult(const TempDir& dir, int port)> run;
        std::optional<int> exitCode;
    };
    const Case cases[] = {
        {"postlark",
         [](const TempDir& dir, int port) {
             WriteFile(dir / "body.txt", "hello\n");
             return Bounded(std::string(POSTLARK_PROGRAM) + " -b " + Q(dir / "body.txt") +
                            " -s Subj -f a@b.cc -r c@d.ee -X 127.0.0.1 -P " + std::to_string(port));
         },
         -PLK_E_SERVER_ERROR},
        {"qtxfs split --email",
         [](const TempDir& dir, int port) {
             const std::string qtxfs = QtxfsProgram() + " --config " + Q(dir / "settings.cfg") + " ";
             for (const std::string& setting :
                  {std::string("SMTP_SERVER 127.0.0.1"), "SMTP_PORT_NO " + std::to_string(port),
                   std::string("EMAIL_SENDER splitter@example.org"), std::string("EMAIL_RECIPIENTS ops@example.org")}) {
                 const auto set = Bounded(qtxfs + "config set " + setting);
                 EXPECT_EQ(set.exitCode, 0) << setting << ": " << set.err;
             }
             WriteFile(dir / "in", "0123456789");
             std::filesystem::create_directory(dir / "out");
             return Bounded(qtxfs + "split " + Q(dir / "in") + " -o " + Q(dir / "out") + " --bytes 100 --email");
         },
         std::nullopt},  // a failed channel is a warning of the split, whose status is not at issue here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frontEnd);
        TempDir dir;
        ScriptedServer server({banner});
        const CommandResult r = c.run(dir, server.Port());
        if (c.exitCode) {
            EXPECT_EQ(r.exitCode, *c.exitCode) << r.err;
        }
        EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
        EXPECT_FALSE(HoldsTerminalControl(r.err)) << r.err;
        EXPECT_FALSE(HoldsTerminalControl(r.out)) << r.out;
    }
}

TEST(ServerTextOnTheTerminal, FileNamesAreShownEscaped) {
    TempDir dir;
    const std::string name = "evil\x1b]0;owned\x07.csv";
    const std::string shownName = "evil\\x1b]0;owned\\x07.csv";
    WriteFile(dir / name, "one\ntwo\n");
    struct Case {
        const char* what;
        std::string args;
        int exitCode;
        std::string outHolds, errHolds;
    };
    const Case cases[] = {
        {"the names of a plan", "plan " + Q(dir / name) + " --bytes 4", 0, shownName + ".000001\n", ""},
        {"a file that cannot be opened", "count " + Q(dir / ("gone\x1b[2J")), 1, "", "gone\\x1b[2J"},
        {"an unknown command", ShellQuote("\x1b[2J"), 2, "", "unknown command '\\x1b[2J'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult r = Bounded(QtxfsProgram() + " " + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.out.find(c.outHolds), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.errHolds), std::string::npos) << r.err;
        EXPECT_FALSE(HoldsTerminalControl(r.err)) << r.err;
        EXPECT_FALSE(HoldsTerminalControl(r.out)) << r.out;
    }
}

}  // namespace
}  // namespace qtxfs::test
