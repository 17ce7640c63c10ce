// What the help and the completion say beyond the option tables (which command_options_test walks):
// where defaults come from, --help as an ordinary word, configuration keys, and postlark's help.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

TEST(CommandHelpDefaults, SplitNamesWhereItsDefaultsComeFrom) {
    const auto result = RunCommand(QtxfsProgram() + " split --help");
    EXPECT_NE(result.out.find("(default: COMPRESSION_RATIO from the configuration)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("(default: LINE_TERMINATOR from the configuration, else crlf)"), std::string::npos);
}

// A script that sends needs to know what 3 means: the commands that deliver say it.
TEST(CommandHelpDefaults, CommandsThatDeliverExplainExitStatus3) {
    for (const char* command : {"split", "deliver"}) {
        const auto result = RunCommand(QtxfsProgram() + " " + command + " --help");
        EXPECT_NE(result.out.find("\nExit status:\n"), std::string::npos) << command << "\n" << result.out;
        EXPECT_NE(result.out.find("\n  3  "), std::string::npos) << command << "\n" << result.out;
        EXPECT_NE(result.out.find("did not reach a chosen channel"), std::string::npos) << command;
    }
}

// After "--" and as the value of config set, --help is an ordinary word.
TEST(CommandHelpDefaults, HelpAfterOptionsEndOrAsAValueIsNotHelp) {
    TempDir dir;
    const auto sha1 = RunCommand("cd " + ShellQuote(dir.Path()) + " && " + QtxfsProgram() + " sha1 -- --help");
    EXPECT_EQ(sha1.exitCode, 1);
    EXPECT_NE(sha1.err.find("--help"), std::string::npos) << sha1.err;
    const std::string config = QtxfsProgram() + " --config " + ShellQuote(dir / "q.cfg");
    ASSERT_EQ(RunCommand(config + " config set EMAIL_SUBJECT --help").exitCode, 0);
    EXPECT_EQ(RunCommand(config + " config get EMAIL_SUBJECT").out, "--help\n");
}

TEST(CompletionScript, OffersCommandsOptionsKeysAndFiles) {
    TempDir dir;
    WriteFile(dir / "data.txt", "x");
    const std::string script = std::string(QTXFS_BINARY_DIR) + "/cli/qtxfs.bash";
    // Completes the given words as bash would with the cursor after the last one.
    auto complete = [&](const std::string& words) {
        const std::string program = "source " + ShellQuote(script) + "; cd " + ShellQuote(dir.Path()) +
                                    "; COMP_WORDS=(" + words +
                                    "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); _qtxfs;"
                                    " printf '%s\\n' \"${COMPREPLY[@]}\"";
        return RunCommand("bash -c " + ShellQuote(program)).out;
    };
    EXPECT_NE(complete("qtxfs sp").find("split\n"), std::string::npos);
    EXPECT_NE(complete("qtxfs split --wo").find("--workdir\n"), std::string::npos);
    EXPECT_EQ(complete("qtxfs split x --format ''"), "zip\n7z\n");
    EXPECT_EQ(complete("qtxfs count --terminator cr"), "cr\ncrlf\n");
    EXPECT_EQ(complete("qtxfs config get FTP_PORT"), "FTP_PORT_NO\n");
    EXPECT_NE(complete("qtxfs --config c.cfg config set EMAIL_S").find("EMAIL_SENDER\n"), std::string::npos);
    EXPECT_EQ(complete("qtxfs merge -o out da"), "data.txt\n");
}

TEST(PostlarkCommand, HelpAndVersionAnswerBeforeTheSwitchParser) {
    const std::string postlark = std::string(QTXFS_BINARY_DIR) + "/cli/postlark/postlark";
    const auto help = RunCommand(postlark + " --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("-T mode"), std::string::npos) << help.out;
    const auto version = RunCommand(postlark + " --version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("postlark ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace qtxfs::test
