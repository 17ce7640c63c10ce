// qtxfilesplitter's own arguments: a file to start with, --help and --version.
#include <gtest/gtest.h>

#include "ui/app/program_arguments.h"

namespace qtxfs::ui::test {
namespace {

using Action = ProgramArguments::Action;

// Runs a table of command lines through ParseProgramArguments and checks the action, the file and
// whether a problem is reported. Each row holds the arguments without the program name, which the
// test puts in front before parsing.
struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    Action action;
    QString file;
};

class ProgramArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramArgumentsTest, Parses) {
    const ArgumentsCase& c = GetParam();
    const ProgramArguments parsed = ParseProgramArguments(QStringList{"qtxfilesplitter"} + c.arguments);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.file, c.file);
    // A problem text must be there for Usage and must be empty for the other actions.
    EXPECT_EQ(parsed.problem.isEmpty(), c.action != Action::Usage);
}

// After "--" an argument is a file even if it looks like an option, so "--", "--help" runs with
// the file "--help". Help drops a file given before it, and "offscreen" isn't taken for a file.
// The row names become test names, so they have to be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramArgumentsTest,
    ::testing::Values(ArgumentsCase{"Nothing", {}, Action::Run, {}},
                      ArgumentsCase{"OneFile", {"/data/big.dat"}, Action::Run, "/data/big.dat"},
                      ArgumentsCase{"DashedFileAfterEnd", {"--", "-odd.dat"}, Action::Run, "-odd.dat"},
                      ArgumentsCase{"Help", {"--help"}, Action::Help, {}},
                      ArgumentsCase{"HelpAfterFile", {"a.dat", "--help"}, Action::Help, {}},
                      ArgumentsCase{"Version", {"--version"}, Action::Version, {}},
                      ArgumentsCase{
                          "VersionAmongToolkitOptions", {"-platform", "offscreen", "--version"}, Action::Version, {}},
                      ArgumentsCase{"HelpAsAFileName", {"--", "--help"}, Action::Run, "--help"},
                      ArgumentsCase{"UnknownOption", {"--bogus"}, Action::Usage, {}},
                      ArgumentsCase{"TwoFiles", {"a.dat", "b.dat"}, Action::Usage, {}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qtxfs::ui::test
