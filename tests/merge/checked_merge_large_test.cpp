// Checked merges of many parts: thousands of parts merge checked, and an interrupt while a far
// bigger set is being matched ends the command as an interrupt, with nothing written.
#include <gtest/gtest.h>

#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

TEST(CheckedMergeLarge, TwoThousandPartsFromTheirDigestFileAndAsAList) {
    TempDir dir;
    const std::string bytes = Pattern(2000 * 3000, 11);
    WriteFile(dir / "blob.bin", bytes);
    std::filesystem::create_directory(dir / "parts");
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && ";
    ASSERT_EQ(
        RunCommand(cd + QtxfsProgram() + " split --quiet blob.bin -o parts --bytes 3000 --sha1-subfiles").exitCode, 0);
    std::filesystem::rename(dir / "blob.bin", dir / "original.bin");
    for (const char* operands : {"parts/blob.bin.sha1", "--check parts/blob.bin.sha1 parts/blob.bin.0*"}) {
        SCOPED_TRACE(operands);
        std::filesystem::remove(dir / "blob.bin");
        const auto result = RunCommand(cd + QtxfsProgram() + " merge --quiet -o blob.bin " + operands);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile(dir / "blob.bin"), bytes);
    }
}

TEST(CheckedMergeLarge, AnInterruptWhileMatchingManyPartsEndsTheRun) {
    constexpr int kParts = 100000;
    TempDir dir;
    std::filesystem::create_directory(dir / "parts");
    const std::string digest = ToUtf8(Sha1Text("x"));
    std::string lines;
    for (int i = 1; i <= kParts; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "blob.bin.%06d", i);
        WriteFile(dir / "parts" / name, "x");
        lines += digest + "  " + name + "\n";
    }
    WriteFile(dir / "parts" / "blob.bin.sha1", lines);
    // The signal goes once the command watches for it (its watcher thread runs), so it lands
    // while the parts are being found and matched.
    const std::string script = "cd " + ShellQuote(dir.Path()) + " && { " + QtxfsProgram() +
                               " merge --quiet -o blob.bin parts/blob.bin.sha1 2>err & pid=$!; "
                               "for i in $(seq 600); do "
                               "[ \"$(ls /proc/$pid/task 2>/dev/null | wc -l)\" -ge 2 ] && break; sleep 0.1; done; "
                               "kill -INT $pid; wait $pid; echo $?; cat err >&2; }";
    const auto result = RunCommand(script);
    EXPECT_EQ(result.out, "130\n") << result.err;
    EXPECT_EQ(result.err, "qtxfs merge: interrupted; blob.bin was not written\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "blob.bin"));
}

}  // namespace
}  // namespace qtxfs::test
