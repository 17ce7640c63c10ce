// qtxfs sha1 on a sparse file past 4 GiB, against sha1sum.

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

TEST(Sha1CommandLarge, SparseFilePastFourGiB) {
    TempDir dir;
    const auto path = dir / "big";
    WriteSparseFile(path, (1ull << 32) + 5, (1ull << 32) - 3, "tail-bytes");
    const auto ours = RunCommand(QtxfsProgram() + " sha1 " + ShellQuote(path));
    const auto theirs = RunCommand("sha1sum " + ShellQuote(path));
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    EXPECT_EQ(ours.out, theirs.out);
}

}  // namespace
}  // namespace qtxfs::test
