// A sub-file past 4 GiB packed into a ZIP: the sizes need the 64-bit extensions, and the
// independent tools must read them back. The input is sparse, so little is written.
#include <gtest/gtest.h>

#include "delivery/sub_file_compressor.h"
#include "platform/text_conversion.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

TEST(ArchiveLarge, ZipOfAnInputPastFourGiB) {
    test::TempDir dir;
    const std::uint64_t size = (4ull << 30) + 4097;
    if (test::FreeDiskSpace(dir.Path()) < (256ull << 20)) GTEST_SKIP() << "less than 256 MiB free in " << dir.Path();
    const auto input = dir / "big.bin.000001";
    test::WriteSparseFile(input, size, size - 11, "tail bytes!");
    const auto archive = dir / "big.bin.000001.zip";
    SubFileCompressor compressor;
    compressor.AddInputFile(FromUtf8(input.string()));
    compressor.SetArchivePath(FromUtf8(archive.string()));
    compressor.SetLevel(1);
    compressor.SetWorkingDirectory(FromUtf8(dir.Path().string()));
    ASSERT_TRUE(compressor.Compress()) << ToUtf8(compressor.LastErrorText());
    const auto list = test::RunCommand("7zz l -slt " + test::ShellQuote(archive.string()));
    EXPECT_NE(list.out.find("Size = " + std::to_string(size) + "\n"), std::string::npos) << list.out;
    const auto check = test::RunCommand("unzip -t " + test::ShellQuote(archive.string()));
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

}  // namespace
}  // namespace qtxfs
