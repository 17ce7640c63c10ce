// Archives made by the compressor, checked with the independent tools 7zz and unzip.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "delivery/archiver.h"
#include "delivery/sub_file_compressor.h"
#include "platform/run_control.h"
#include "platform/text_conversion.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

using test::RunCommand;
using test::ShellQuote;

std::u16string U16(const std::filesystem::path& p) { return FromUtf8(p.string()); }

// Compressible text with some noise, a few blocks long so the cancel check runs between blocks.
std::string SampleBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        bytes += "line " + std::to_string(random() % 1000) + " of the sample data\n";
    }
    bytes.resize(size);
    return bytes;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir_ / "work");
        input_ = dir_ / "data.csv.000001";
        bytes_ = SampleBytes(3 << 19);
        test::WriteFile(input_, bytes_);
    }

    SubFileCompressor Compressor(ArchiveFormat format, int level, const std::filesystem::path& archive) {
        SubFileCompressor compressor;
        compressor.AddInputFile(U16(input_));
        compressor.SetArchivePath(U16(archive));
        compressor.SetFormat(format);
        compressor.SetLevel(level);
        compressor.SetWorkingDirectory(U16(dir_ / "work"));
        return compressor;
    }

    // The archive's one entry, extracted by 7zz (which reads both formats).
    std::string Extracted(const std::filesystem::path& archive) {
        const auto out = dir_ / "extracted";
        std::filesystem::remove_all(out);
        const auto r = RunCommand("7zz x -y -o" + ShellQuote(out.string()) + " " + ShellQuote(archive.string()));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return test::ReadFile(out / input_.filename());
    }

    bool WorkDirEmpty() { return std::filesystem::is_empty(dir_ / "work"); }

    test::TempDir dir_;
    std::filesystem::path input_;
    std::string bytes_;
};

TEST_F(ArchiveTest, MakesArchivesTheIndependentToolsAccept) {
    struct Case {
        ArchiveFormat format;
        int level;
        const char* extension;
        const char* method;
    };
    const Case cases[] = {
        {ArchiveFormat::Zip, 5, "zip", "Method = Deflate"},   {ArchiveFormat::Zip, 10, "zip", "Method = Deflate"},
        {ArchiveFormat::Zip, 0, "zip", "Method = Store"},     {ArchiveFormat::SevenZip, 1, "7z", "Method = LZMA2"},
        {ArchiveFormat::SevenZip, 7, "7z", "Method = LZMA2"}, {ArchiveFormat::SevenZip, 0, "7z", "Method = Copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " level " + std::to_string(c.level));
        const auto archive = dir_ / ("data.csv.000001." + std::string(c.extension));
        auto compressor = Compressor(c.format, c.level, archive);
        ASSERT_TRUE(compressor.Compress()) << ToUtf8(compressor.LastErrorText());
        const auto check = RunCommand("7zz t " + ShellQuote(archive.string()));
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        const auto list = RunCommand("7zz l -slt " + ShellQuote(archive.string()));
        EXPECT_NE(list.out.find(c.method), std::string::npos) << list.out;
        EXPECT_NE(list.out.find("Path = data.csv.000001\n"), std::string::npos) << list.out;
        if (c.format == ArchiveFormat::Zip) {
            const auto unzip = RunCommand("unzip -t " + ShellQuote(archive.string()));
            EXPECT_EQ(unzip.exitCode, 0) << unzip.out << unzip.err;
        }
        EXPECT_EQ(Extracted(archive), bytes_);
        EXPECT_TRUE(WorkDirEmpty());
        if (c.level == 0)
            EXPECT_GE(std::filesystem::file_size(archive), bytes_.size());
        else
            EXPECT_LT(std::filesystem::file_size(archive), bytes_.size() / 2);
    }
}

TEST_F(ArchiveTest, ReplacesAnOlderArchiveAtThePath) {
    const auto archive = dir_ / "data.csv.000001.zip";
    test::WriteFile(archive, "stale bytes that are no archive");
    auto compressor = Compressor(ArchiveFormat::Zip, 5, archive);
    ASSERT_TRUE(compressor.Compress()) << ToUtf8(compressor.LastErrorText());
    EXPECT_EQ(Extracted(archive), bytes_);
}

TEST_F(ArchiveTest, EmptyWorkingDirectoryBuildsInTheTemporaryDirectory) {
    const auto temp = dir_ / "tmp";
    std::filesystem::create_directory(temp);
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    const auto archive = dir_ / "data.csv.000001.7z";
    auto compressor = Compressor(ArchiveFormat::SevenZip, 5, archive);
    compressor.SetWorkingDirectory(u"");
    const bool made = compressor.Compress();
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(made) << ToUtf8(compressor.LastErrorText());
    EXPECT_EQ(Extracted(archive), bytes_);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(ArchiveTest, FailuresLeaveNoArchiveAndSayWhy) {
    struct Case {
        const char* what;
        std::filesystem::path input, workDir;
    };
    const Case cases[] = {
        {"missing input", dir_ / "no-such-sub-file", dir_ / "work"},
        {"missing working directory", input_, dir_ / "no-such-dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto archive = dir_ / "data.csv.000001.zip";
        SubFileCompressor compressor;
        compressor.AddInputFile(U16(c.input));
        compressor.SetArchivePath(U16(archive));
        compressor.SetWorkingDirectory(U16(c.workDir));
        EXPECT_FALSE(compressor.Compress());
        EXPECT_NE(compressor.LastErrorText().find(u"ERROR"), std::u16string::npos)
            << ToUtf8(compressor.LastErrorText());
        EXPECT_FALSE(std::filesystem::exists(archive));
        EXPECT_TRUE(WorkDirEmpty());
    }
}

TEST_F(ArchiveTest, ACancelStopsBetweenBlocksAndLeavesNothing) {
    RunControl control;
    control.Cancel();
    const auto archive = dir_ / "data.csv.000001.7z";
    auto compressor = Compressor(ArchiveFormat::SevenZip, 9, archive);
    compressor.SetRunControl(&control);
    EXPECT_FALSE(compressor.Compress());
    EXPECT_TRUE(compressor.LastErrorText().empty());
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_TRUE(WorkDirEmpty());
}

// A cancel that comes while LZMA2 works at a high level ends the run as cancelled, with no
// archive and nothing left in the working directory. The minute is only a guard against a run
// that never hears the cancel.
TEST_F(ArchiveTest, ACancelDuringSevenZipCompressionEndsItCancelledAndCleansUp) {
    std::mt19937 random(11);
    std::string noisy(24 << 20, '\0');
    for (auto& c : noisy) c = static_cast<char>(random() % 64 == 0 ? random() : 'a' + random() % 4);
    const auto input = dir_ / "noisy.bin";
    test::WriteFile(input, noisy);
    for (const int level : {9, 7}) {
        SCOPED_TRACE(level);
        const auto archive = dir_ / "noisy.7z";
        ArchiveRequest request{ArchiveFormat::SevenZip, level, archive, {input}, dir_ / "work"};
        RunControl control;
        auto run = std::async(std::launch::async, [&] { return MakeArchive(request, &control); });
        // Under way once its temporary file stands in the working directory.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (WorkDirEmpty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(WorkDirEmpty());
        control.Cancel();
        ASSERT_EQ(run.wait_for(std::chrono::minutes(1)), std::future_status::ready) << "the cancel was not heard";
        EXPECT_EQ(run.get().status, ArchiveOutcome::Status::Cancelled);
        EXPECT_FALSE(std::filesystem::exists(archive));
        EXPECT_TRUE(WorkDirEmpty());
    }
}

TEST_F(ArchiveTest, PacksSeveralFilesInOrderUnderTheirNames) {
    const auto second = dir_ / "second file é.txt";
    test::WriteFile(second, "second\n");
    const auto archive = dir_ / "both.zip";
    auto compressor = Compressor(ArchiveFormat::Zip, 5, archive);
    compressor.AddInputFile(U16(second));
    ASSERT_TRUE(compressor.Compress()) << ToUtf8(compressor.LastErrorText());
    const auto list = RunCommand("7zz l -slt " + ShellQuote(archive.string()));
    const auto first = list.out.find("Path = data.csv.000001\n");
    const auto other = list.out.find("Path = second file é.txt\n");
    ASSERT_NE(first, std::string::npos) << list.out;
    ASSERT_NE(other, std::string::npos) << list.out;
    EXPECT_LT(first, other);
    EXPECT_EQ(RunCommand("unzip -t " + ShellQuote(archive.string())).exitCode, 0);
}

}  // namespace
}  // namespace qtxfs

namespace qtxfs {
namespace {

// Python's zipfile reads each entry's general purpose flags and decodes the name by them.
TEST_F(ArchiveTest, ZipMarksNamesBeyondAsciiAsUtf8) {
    struct Case {
        const char* name;
        bool utf8Flag;
    };
    const Case cases[] = {
        {"plain.txt", false},
        {"résumé ü.txt", true},
        {"日本語.bin", true},
    };
    for (const char* locale : {"C", "C.UTF-8"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.name);
            const auto file = dir_ / c.name;
            test::WriteFile(file, "content\n");
            const auto archive = dir_ / "names.zip";
            SubFileCompressor compressor;
            compressor.AddInputFile(U16(file));
            compressor.SetArchivePath(U16(archive));
            compressor.SetFormat(ArchiveFormat::Zip);
            compressor.SetWorkingDirectory(U16(dir_ / "work"));
            // The program runs under whatever locale the user has; the flag must not depend on it.
            const std::string saved = std::setlocale(LC_CTYPE, nullptr);
            std::setlocale(LC_CTYPE, locale);
            const bool made = compressor.Compress();
            std::setlocale(LC_CTYPE, saved.c_str());
            ASSERT_TRUE(made) << ToUtf8(compressor.LastErrorText());
            const auto read = RunCommand(
                "/usr/bin/python3 -c 'import sys, zipfile\n"
                "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.flag_bits & 0x800, i.filename)' " +
                ShellQuote(archive.string()));
            EXPECT_EQ(read.out, std::string(c.utf8Flag ? "2048 " : "0 ") + c.name + "\n") << read.err;
            const auto unzip = RunCommand("LC_ALL=C.UTF-8 unzip -l " + ShellQuote(archive.string()));
            EXPECT_NE(unzip.out.find(c.name), std::string::npos) << unzip.out;
        }
    }
}

// Each level is handed to the archiver: a stronger one packs the sample smaller.
TEST_F(ArchiveTest, StrongerLevelsPackSmaller) {
    for (ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::SevenZip}) {
        const std::string extension = format == ArchiveFormat::Zip ? "zip" : "7z";
        SCOPED_TRACE(extension);
        std::uintmax_t previous = 0;
        for (int level : {1, 9}) {
            const auto archive = dir_ / ("level" + std::to_string(level) + "." + extension);
            auto compressor = Compressor(format, level, archive);
            ASSERT_TRUE(compressor.Compress()) << ToUtf8(compressor.LastErrorText());
            EXPECT_EQ(Extracted(archive), bytes_);
            const std::uintmax_t size = std::filesystem::file_size(archive);
            if (previous != 0) {
                EXPECT_LT(size, previous) << "level " << level;
            }
            previous = size;
        }
    }
}

}  // namespace
}  // namespace qtxfs
