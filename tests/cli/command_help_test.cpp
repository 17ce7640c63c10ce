// --help on every qtxfs command, and the completion generated from the same tables.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

struct HelpCase {
    const char* name;
    const char* command;  // arguments before --help
    std::vector<const char*> mustList;
};

class CommandHelp : public ::testing::TestWithParam<HelpCase> {};

// Each command's help names its options, one line each with its meaning and default where
// there is one, and the command does not run.
TEST_P(CommandHelp, ListsEveryOptionWithItsMeaning) {
    const HelpCase& c = GetParam();
    const auto result = RunCommand(QtxfsProgram() + " " + c.command + " --help");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("usage: qtxfs [--config FILE] " + std::string(c.name) + " ", 0), 0u) << result.out;
    for (const char* option : c.mustList) {
        std::istringstream lines(result.out);
        std::string line;
        bool found = false;
        while (std::getline(lines, line)) {
            if (line.rfind(std::string("  ") + option, 0) != 0) continue;
            found = true;
            // names, then the meaning after a gap
            EXPECT_NE(line.find_first_not_of(' ', line.find("  ", 2 + std::string(option).size())), std::string::npos)
                << line;
        }
        EXPECT_TRUE(found) << option << " missing from\n" << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllCommands, CommandHelp,
    ::testing::Values(HelpCase{"sha1", "sha1", {"--help"}}, HelpCase{"count", "count", {"--terminator", "--quiet"}},
                      HelpCase{"plan", "plan somefile --kb 5", {"--bytes", "--kb", "--mb", "--lines", "--terminator"}},
                      HelpCase{"split",
                               "split",
                               {"-o, --output", "--only", "--sha1 ", "--sha1-subfiles", "--compress", "--format",
                                "--level", "--workdir", "--email", "--ftp"}},
                      HelpCase{"merge", "merge -o out", {"-o, --output", "--sha1 ", "--delete", "-q, --quiet"}},
                      HelpCase{"config", "config", {"path", "list", "get KEY", "set KEY"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CommandHelpDefaults, SplitNamesWhereItsDefaultsComeFrom) {
    const auto result = RunCommand(QtxfsProgram() + " split --help");
    EXPECT_NE(result.out.find("(default: COMPRESSION_RATIO from the configuration)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("(default: LINE_TERMINATOR from the configuration, else crlf)"), std::string::npos);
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
    // Anywhere else the library's parser keeps its rule: an unknown switch is code -12.
    EXPECT_EQ(RunCommand(postlark + " -s x --version").exitCode, 12);
}

}  // namespace
}  // namespace qtxfs::test
