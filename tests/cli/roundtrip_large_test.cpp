// Past 4 GiB end to end: qtxfs split of a sparse input, then qtxfs merge of every part, gives
// the input back (same SHA-1 from the merge as from the split, and the same bytes).
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

constexpr std::uint64_t kInputSize = (4ull << 30) + 300000;

std::string Q(const std::filesystem::path& p) { return ShellQuote(p.string()); }

// The first line of "DIGEST  PATH" output.
std::string FirstDigest(const std::string& out) { return out.substr(0, 40); }

TEST(RoundTripLarge, SplitThenMergeGivesTheInputBack) {
    TempDir dir;
    // Each mode writes the input once as parts; the merge output stays sparse.
    if (FreeDiskSpace(dir.Path()) < 2 * kInputSize + (2ull << 30)) {
        GTEST_SKIP() << "needs about 10 GiB of free disk space in " << dir.Path();
    }
    const auto input = dir / "big.log";
    // Line feeds only past the 4 GiB mark, so the last sub-files by lines lie beyond it.
    std::string tail;
    for (int i = 0; i < 2000; ++i) tail += "line " + std::to_string(i) + "\n";
    WriteSparseFile(input, kInputSize, kInputSize - tail.size(), tail);

    const std::pair<const char*, const char*> modes[] = {{"size", "--mb 1500"}, {"lines", "--lines 700"}};
    for (const auto& [name, cut] : modes) {
        SCOPED_TRACE(name);
        const auto parts = dir / name;
        std::filesystem::create_directory(parts);
        const auto split = RunCommand(QtxfsProgram() + " split --quiet --sha1 " + Q(input) + " -o " + Q(parts) +
                                      " --terminator lf " + cut);
        ASSERT_EQ(split.exitCode, 0) << split.err;
        const auto merged = dir / (std::string(name) + ".merged");
        const auto merge = RunCommand("cd " + Q(parts) + " && " + QtxfsProgram() + " merge --quiet --sha1 -o " +
                                      Q(merged) + " $(ls | sort)");
        ASSERT_EQ(merge.exitCode, 0) << merge.err;
        EXPECT_EQ(FirstDigest(merge.out), FirstDigest(split.out));
        EXPECT_EQ(RunCommand("cmp " + Q(input) + " " + Q(merged)).exitCode, 0);
        std::filesystem::remove_all(parts);
        std::filesystem::remove(merged);
    }
}

}  // namespace
}  // namespace qtxfs::test
