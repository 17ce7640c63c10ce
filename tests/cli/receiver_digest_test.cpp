// The digest file a split leaves, as the receiver uses it: with the parts alone
// `sha1sum -c --ignore-missing` passes, after the merge (output beside the parts, under its
// natural name) plain `sha1sum -c` passes. Digest files of earlier versions, which named the
// whole file `../NAME`, still verify and check a merge. Every sha1sum-style line we print has
// the lower-case digits sha1sum prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

std::string Q(const std::filesystem::path& p) { return ShellQuote(p.string()); }

std::string Bytes(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

CommandResult In(const std::filesystem::path& dir, const std::string& command) {
    return RunCommand("cd " + Q(dir) + " && " + command);
}

TEST(ReceiverDigestFile, Sha1sumChecksThePartsBeforeAndTheWholeAfterTheMerge) {
    const std::string qtxfs = QtxfsProgram();
    // A name with a blank and a non-ASCII letter, split into a folder elsewhere, with and without
    // recovery files, and split into the input's own folder.
    const struct {
        std::string label, name, splitOptions, outputFolder;
    } cases[] = {
        {"parts in another folder", "big \xc3\xa9.bin", "--kb 1 --sha1-subfiles", "sent/parts"},
        {"with recovery files", "big.bin", "--kb 1 --sha1-subfiles --recovery 20", "parts"},
        {"parts beside the input", "big.bin", "--kb 1 --sha1-subfiles", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string bytes = Bytes(3500);
        WriteFile(dir / c.name, bytes);
        const auto split =
            In(dir.Path(), qtxfs + " split " + Q(c.name) + " -o " + Q(c.outputFolder) + " " + c.splitOptions);
        ASSERT_EQ(split.exitCode, 0) << split.err;
        const std::filesystem::path parts = dir / c.outputFolder;
        const std::string digestFile = c.name + ".sha1";
        const std::string listed = ReadFile(parts / digestFile);
        // The whole file's line comes first, under its bare name.
        EXPECT_EQ(listed.substr(40, 2 + c.name.size() + 1), "  " + c.name + "\n") << listed;

        if (c.outputFolder != ".") {
            const auto before = In(parts, "sha1sum -c --ignore-missing " + Q(digestFile));
            EXPECT_EQ(before.exitCode, 0) << before.out << before.err;
            EXPECT_NE(In(parts, "sha1sum -c " + Q(digestFile)).exitCode, 0) << "the whole file is not there yet";
            const auto verify = In(parts, qtxfs + " verify " + Q(digestFile));
            EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
            const auto merge = In(parts, qtxfs + " merge " + Q(digestFile) + " -o " + Q(c.name));
            ASSERT_EQ(merge.exitCode, 0) << merge.err;
            EXPECT_EQ(ReadFile(parts / c.name), bytes);
        }
        const auto after = In(parts, "sha1sum -c " + Q(digestFile));
        EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
        const auto verify = In(parts, qtxfs + " verify " + Q(digestFile));
        EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
        EXPECT_NE(verify.out.find(c.name + ": OK\n"), std::string::npos) << verify.out;
    }
}

// A link given as the input is listed by the link's own name: that is the name the receiver
// knows, and the name its merge writes.
TEST(ReceiverDigestFile, ALinkedInputIsListedByItsOwnName) {
    TempDir dir;
    std::filesystem::create_directory(dir / "store");
    WriteFile(dir / "store" / "real.bin", Bytes(2500));
    std::filesystem::create_symlink("store/real.bin", dir / "link.bin");
    const auto split = In(dir.Path(), QtxfsProgram() + " split link.bin -o parts --kb 1 --sha1-subfiles");
    ASSERT_EQ(split.exitCode, 0) << split.err;
    const std::string listed = ReadFile(dir / "parts" / "link.bin.sha1");
    EXPECT_EQ(listed.substr(40, 11), "  link.bin\n") << listed;
}

// What earlier versions wrote: the whole file as ../NAME beside the parts. verify passes it
// over while it is missing, and a merge still checks its output against it.
TEST(ReceiverDigestFile, AnEarlierDigestFileWithAPathToTheWholeFileStillWorks) {
    TempDir dir;
    const std::string bytes = Bytes(2500);
    WriteFile(dir / "data.bin", bytes);
    ASSERT_EQ(In(dir.Path(), QtxfsProgram() + " split data.bin -o parts --kb 1").exitCode, 0);
    const auto sums = In(dir / "parts", "sha1sum ../data.bin data.bin.00000[123]");
    ASSERT_EQ(sums.exitCode, 0);
    WriteFile(dir / "parts" / "data.bin.sha1", sums.out);
    // Received elsewhere, where ../data.bin does not exist.
    const std::filesystem::path received = dir / "far" / "received";
    std::filesystem::create_directories(received);
    for (const char* part : {"data.bin.000001", "data.bin.000002", "data.bin.000003", "data.bin.sha1"})
        std::filesystem::copy_file(dir / "parts" / part, received / part);

    const auto verify = In(received, QtxfsProgram() + " verify data.bin.sha1");
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("../data.bin: MISSING\n"), std::string::npos) << verify.out;
    const auto merge = In(received, QtxfsProgram() + " merge data.bin.sha1 -o data.bin");
    ASSERT_EQ(merge.exitCode, 0) << merge.err;
    EXPECT_EQ(ReadFile(received / "data.bin"), bytes);
    // A wrong whole-file digest is still caught through the old line.
    WriteFile(received / "data.bin.sha1",
              std::string(40, '0') + "  ../data.bin\n" + sums.out.substr(sums.out.find('\n') + 1));
    std::filesystem::remove(received / "data.bin");
    EXPECT_NE(In(received, QtxfsProgram() + " merge data.bin.sha1 -o data.bin").exitCode, 0);
}

TEST(ReceiverDigestFile, PrintedDigestLinesAreThoseOfSha1sum) {
    TempDir dir;
    WriteFile(dir / "a.bin", Bytes(2500));
    const std::string qtxfs = QtxfsProgram();
    const auto expected = In(dir.Path(), "sha1sum a.bin");
    ASSERT_EQ(expected.exitCode, 0);
    EXPECT_EQ(In(dir.Path(), qtxfs + " sha1 a.bin").out, expected.out);
    const auto split = In(dir.Path(), qtxfs + " split a.bin -o parts --kb 1 --sha1 --sha1-subfiles");
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(split.out.substr(0, expected.out.size()), expected.out);
    const auto parts = In(dir.Path(), "sha1sum parts/a.bin.00000[123]");
    EXPECT_EQ(split.out.substr(expected.out.size()), parts.out);
    const auto merge = In(dir / "parts", qtxfs + " merge a.bin.sha1 -o a.bin --sha1");
    ASSERT_EQ(merge.exitCode, 0) << merge.err;
    EXPECT_EQ(merge.out, expected.out);
}

}  // namespace
}  // namespace qtxfs::test
