// A series of 100,000 sub-files: found and merged whole, and an interrupt while the command
// works on it ends the command with status 130 and leaves no output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

extern char** environ;

namespace qtxfs::test {
namespace {

constexpr int kParts = 100000;

std::string PartName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "data.%06d", number);
    return name;
}

// One byte a part, so the whole shows any part out of place.
std::string WriteSeries(const std::filesystem::path& folder) {
    std::filesystem::create_directory(folder);
    std::string whole;
    for (int i = 1; i <= kParts; ++i) {
        const char byte = static_cast<char>('a' + i % 26 + (i / 26) % 2 * ('A' - 'a'));
        std::ofstream(folder / PartName(i), std::ios::binary) << byte;
        whole += byte;
    }
    return whole;
}

// Whether the process blocks SIGINT yet: the command does so once it turns interrupts into a
// cancel, so a signal sent from then on is its to handle.
bool BlocksInterrupts(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigBlk:")) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask & (1ull << (SIGINT - 1))) != 0;
    }
    return false;
}

class MergeSeriesLarge : public ::testing::Test {
protected:
    TempDir dir;
    std::string whole = WriteSeries(dir / "parts");
    std::string member = (dir / "parts" / PartName(1)).string();
};

TEST_F(MergeSeriesLarge, TheWholeSeriesIsFoundAndMerged) {
    const auto result =
        RunCommand(QtxfsProgram() + " merge --quiet -o " + ShellQuote(dir / "out") + " --series " + ShellQuote(member));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "out"), whole);
}

TEST_F(MergeSeriesLarge, AnInterruptEndsTheCommandWith130) {
    const std::string program = QtxfsProgram(), output = (dir / "out").string();
    const std::string errors = (dir / "errors").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char* argv[] = {program.c_str(), "merge",    "--quiet",      "-o",
                          output.c_str(),  "--series", member.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Bounded against a hang only: the command blocks interrupts within moments of starting.
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!BlocksInterrupts(pid) && std::chrono::steady_clock::now() < hangGuard)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130) << ReadFile(errors);
    EXPECT_NE(ReadFile(errors).find("qtxfs merge: interrupted"), std::string::npos) << ReadFile(errors);
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace qtxfs::test
