#include "delivery/sub_file_compressor.h"

#include <gtest/gtest.h>

namespace qtxfs {
namespace {

TEST(SubFileCompressor, GivesEveryLevelOfTheArchiverItsOwnStepOfTheUsersScale) {
    struct Case {
        int level, archiverLevel;
        const char16_t* zip;
        const char16_t* sevenZip;
    };
    const Case cases[] = {
        {0, 0, u"ZIP, stored without compression", u"7z, stored without compression"},
        {1, 1, u"ZIP, deflate level 1", u"7z, LZMA2 level 1"},
        {2, 2, u"ZIP, deflate level 2", u"7z, LZMA2 level 2"},
        {5, 5, u"ZIP, deflate level 5", u"7z, LZMA2 level 5"},
        {6, 6, u"ZIP, deflate level 6", u"7z, LZMA2 level 6"},
        {9, 9, u"ZIP, deflate level 9", u"7z, LZMA2 level 9"},
        {10, 9, u"ZIP, deflate level 9", u"7z, LZMA2 level 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(SubFileCompressor::ArchiverLevel(ArchiveFormat::Zip, c.level), c.archiverLevel);
        EXPECT_EQ(SubFileCompressor::ArchiverLevel(ArchiveFormat::SevenZip, c.level), c.archiverLevel);
        EXPECT_EQ(SubFileCompressor::LevelText(ArchiveFormat::Zip, c.level), c.zip);
        EXPECT_EQ(SubFileCompressor::LevelText(ArchiveFormat::SevenZip, c.level), c.sevenZip);
    }
}

TEST(SubFileCompressor, SetLevelIgnoresValuesOutOfRange) {
    SubFileCompressor compressor;
    compressor.SetLevel(11);
    compressor.SetLevel(-1);
    EXPECT_EQ(compressor.Level(), 5);
    EXPECT_EQ(compressor.Format(), ArchiveFormat::Zip);
    compressor.SetLevel(10);
    EXPECT_EQ(compressor.Level(), 10);
}

TEST(SubFileCompressor, ListsEachPathOnceComparingExactly) {
    SubFileCompressor compressor;
    EXPECT_TRUE(compressor.AddInputFile(u"/d/a.txt"));
    EXPECT_FALSE(compressor.AddInputFile(u"/d/a.txt"));
    EXPECT_TRUE(compressor.AddInputFile(u"/d/A.txt"));
    EXPECT_EQ(compressor.Files(), (std::vector<std::u16string>{u"/d/a.txt", u"/d/A.txt"}));
    compressor.ClearFiles();
    EXPECT_TRUE(compressor.Files().empty());
}

TEST(SubFileCompressor, KeepsLongPathsWhole) {
    SubFileCompressor compressor;
    const std::u16string archive = std::u16string(300, u'x') + u".zip";
    const std::u16string workDir = std::u16string(600, u'w');
    compressor.SetArchivePath(archive);
    compressor.SetWorkingDirectory(workDir);
    EXPECT_EQ(compressor.ArchivePath(), archive);
    EXPECT_EQ(compressor.WorkingDirectory(), workDir);
}

TEST(SubFileCompressor, StatesTheJobAsAnArchiverCommand) {
    using enum ArchiveFormat;
    struct Case {
        ArchiveFormat format;
        int level;
        bool showProgress;
        std::vector<std::u16string> files;
        std::u16string workDir;
        std::u16string expected;
    };
    const Case cases[] = {
        {Zip,
         5,
         false,
         {u"/out/d.csv.000001"},
         u"/w",
         u"a -tzip -mx5 -hide \"/out/d.csv.000001.zip\"  \"/out/d.csv.000001\"  -w\"/w\""},
        {Zip,
         5,
         true,
         {u"/out/d.csv.000001"},
         u"/w",
         u"a -tzip -mx5  \"/out/d.csv.000001.zip\"  \"/out/d.csv.000001\"  -w\"/w\""},
        {SevenZip,
         7,
         false,
         {u"/out/a b", u"/out/c"},
         u"",
         u"a -t7z -mx7 -hide \"/out/d.csv.000001.zip\"  \"/out/a b\"  \"/out/c\"  -w\"\""},
        {Zip, 0, false, {}, u"/w", u"a -tzip -mx0 -hide \"/out/d.csv.000001.zip\"  -w\"/w\""},
    };
    for (const auto& c : cases) {
        SubFileCompressor compressor;
        compressor.SetFormat(c.format);
        compressor.SetLevel(c.level);
        compressor.SetShowProgress(c.showProgress);
        compressor.SetArchivePath(u"/out/d.csv.000001.zip");
        compressor.SetWorkingDirectory(c.workDir);
        for (const auto& f : c.files) compressor.AddInputFile(f);
        EXPECT_EQ(compressor.CommandText(), c.expected);
    }
}

}  // namespace
}  // namespace qtxfs
