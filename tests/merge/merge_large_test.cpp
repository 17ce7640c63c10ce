// A merge whose output passes 4 GiB, from sparse sub-files: offsets past 32 bits, the output
// digest equal to that of the joined input, and the data around the 4 GiB mark in place.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "engine/merge/merge_job.h"
#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

std::string ReadAt(const std::filesystem::path& path, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY);
    const ssize_t n = ::pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    ::close(fd);
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return bytes;
}

std::u16string ReferenceDigestOf(const std::vector<std::filesystem::path>& files) {
    ReferenceSha1 ref;
    std::vector<char> buffer(1 << 20);
    for (const auto& path : files) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) ref.Update(buffer.data(), n);
        std::fclose(f);
    }
    return ref.Text();
}

TEST(MergeLarge, OutputPastFourGiB) {
    TempDir dir;
    const std::uint64_t sizeA = 3ull << 30, sizeB = (2ull << 30) + 12345;
    const std::uint64_t total = sizeA + sizeB;
    // The output is reserved at its full size; the zero windows themselves are never written.
    if (FreeDiskSpace(dir.Path()) < total + (1ull << 30)) {
        GTEST_SKIP() << "needs " << (total >> 30) + 1 << " GiB free for the reserved output";
    }
    const std::string markA = Pattern(1000, 1), markB = Pattern(64, 2), tailB = Pattern(777, 3);
    WriteSparseFile(dir / "a", sizeA, 5, markA);
    // Lands across the 4 GiB mark of the output, split between two output windows.
    const std::uint64_t acrossFourGiB = (4ull << 30) - sizeA - 32;
    WriteSparseFile(dir / "b", sizeB, acrossFourGiB, markB);
    {
        std::FILE* f = std::fopen((dir / "b").c_str(), "r+b");
        std::fseek(f, static_cast<long>(sizeB - tailB.size()), SEEK_SET);
        std::fwrite(tailB.data(), 1, tailB.size(), f);
        std::fclose(f);
    }

    MergeJob job;
    RecordingProgress bar;
    job.AddFile(U(dir / "a"));
    job.AddFile(U(dir / "b"));
    job.SetOutputPath(U(dir / "out"));
    job.SetOutputDigest(true);
    job.SetProgressTarget(&bar);
    ASSERT_TRUE(job.Run()) << ToUtf8(job.LastErrorText());

    EXPECT_EQ(std::filesystem::file_size(dir / "out"), total);
    EXPECT_EQ(job.BytesWritten(), total);
    EXPECT_EQ(bar.starts, std::vector<std::uint32_t>{static_cast<std::uint32_t>(total / kW)});
    EXPECT_EQ(ReadAt(dir / "out", 5, markA.size()), markA);
    EXPECT_EQ(ReadAt(dir / "out", sizeA + acrossFourGiB, markB.size()), markB);
    EXPECT_EQ(ReadAt(dir / "out", total - tailB.size(), tailB.size()), tailB);
    EXPECT_EQ(ReadAt(dir / "out", sizeA - 4, 8), std::string(8, '\0'));
    EXPECT_EQ(job.OutputDigest(), ReferenceDigestOf({dir / "a", dir / "b"}));
}

}  // namespace
}  // namespace qtxfs::test
