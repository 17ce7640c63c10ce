// The merge page over the real merge job: the output on disk, its digests, the start checks.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "engine/digest/digest_file.h"
#include "engine/merge/merge_job.h"
#include "tests/support/openssl_sha1.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/merge_job_port.h"
#include "ui/pages/merge_page.h"
#include "ui/pages/merge_page_controls.h"

namespace qtxfs::ui::test {
namespace {

using enum MergePageControl;

// Drives the merge page through its buttons and check boxes with a real MergeJob behind a
// MergeJobPort, then compares files on disk, message boxes and opened folders with what is
// expected. Each test queues two dialog answers before it clicks: the first list answers the Add
// Files button, the second the output browse button, so the clicks have to come in that order.
// Options are ticked next and the merge button is pressed last. Tests that loop over cases build
// their own directory, job, port and page for each pass but share the fixture's recorders.
QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Expected digests come from the test support's ReferenceSha1 over bytes in memory, so they don't
// depend on the merge job whose digests they check.
std::u16string Sha1Of(const std::string& bytes) {
    qtxfs::test::ReferenceSha1 reference;
    reference.Update(bytes.data(), bytes.size());
    return reference.Text();
}

// Writes the parts as DIR/data.bin.000001 ... and DIR/data.bin.sha1 listing the whole file and
// each part; returns the parts' paths, or nothing when the digest file could not be written.
QStringList WriteSeriesWithDigestFile(const std::filesystem::path& dir, const std::vector<std::string>& parts) {
    std::string whole;
    for (const std::string& part : parts) whole += part;
    // The first line is for data.bin itself, which this helper doesn't write: its digest is taken
    // over the joined parts, so it describes the file a correct merge has to produce.
    std::vector<DigestFileLine> lines = {{Q(dir / "data.bin").toStdU16String(), Sha1Of(whole)}};
    QStringList paths;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Numbering starts at 1, so index 1 gives data.bin.000002. The five zeros are fixed, which
        // keeps the suffix at six digits for up to nine parts.
        const auto path = dir / ("data.bin.00000" + std::to_string(i + 1));
        qtxfs::test::WriteFile(path, parts[i]);
        // The digest is taken from the string, not from the file, so a test that overwrites a part
        // later still has the original's digest on record.
        lines.push_back({Q(path).toStdU16String(), Sha1Of(parts[i])});
        paths.append(Q(path));
    }
    std::u16string error;
    // An empty list signals failure. Callers assert on the list's size before they index into it.
    if (!WriteDigestFile(dir / "data.bin.sha1", lines, error)) return {};
    return paths;
}

class MergeRunsTest : public ::testing::Test {
protected:
    // Reaches only the fixture's own page; tests that build another page call Find on that one
    // directly.
    void Click(MergePageControl id) { Find<QPushButton>(&page, id)->click(); }

    qtxfs::test::TempDir tmp;
    // Declaration order matters: the port is built on the job and the page on the port, and
    // destruction runs in reverse, so the page goes before what it refers to.
    MergeJob job;
    MergeJobPort port{job};
    BoxRecorder boxes;
    FileDialogAnswers dialogs;
    FolderRecorder folders;
    MergePage page{nullptr, port};
};

TEST_F(MergeRunsTest, MergeWithDigestsJoinsTheSubFilesInListOrder) {
    // Each part has its own length and its own letters, so a dropped, repeated or swapped part
    // changes the 731076 expected bytes.
    const std::vector<std::string> parts = {std::string(600000, 'a'), std::string(131072, 'b'), "tail"};
    QStringList paths;
    std::string whole;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto path = tmp / ("data.bin.00000" + std::to_string(i + 1));
        qtxfs::test::WriteFile(path, parts[i]);
        paths.append(Q(path));
        whole += parts[i];
    }
    dialogs.answers = {paths, {Q(tmp / "whole.bin")}};
    Click(AddFilesButton);
    Click(BrowseOutputButton);
    for (MergePageControl id : {OpenOutputCheck, DigestOutputCheck, DigestSubFilesCheck})
        Find<QCheckBox>(&page, id)->setChecked(true);
    Click(MergeButton);
    EXPECT_TRUE(boxes.Saw("Information", "Files have been merged successfully."));
    EXPECT_EQ(qtxfs::test::ReadFile(tmp / "whole.bin"), whole);
    EXPECT_EQ(std::u16string(job.OutputDigest()), Sha1Of(whole));
    // Entries count from 0, so this is the second sub-file. If the job kept no digest for it,
    // value_or gives an empty text and the comparison fails.
    EXPECT_EQ(std::u16string(job.EntryDigestText(1).value_or(u"")), Sha1Of(parts[1]));
    EXPECT_EQ(folders.opened, QStringList{Q(tmp.Path())});
}

// After a merge that deleted its sub-files their rows are gone, so pressing Merge again asks
// for sub-files and the first output stays.
TEST_F(MergeRunsTest, DeletedSubFilesLeaveTheListAndTheOutputStays) {
    qtxfs::test::WriteFile(tmp / "p1", "one");
    qtxfs::test::WriteFile(tmp / "p2", "two");
    dialogs.answers = {{Q(tmp / "p1"), Q(tmp / "p2")}, {Q(tmp / "out.bin")}};
    Click(AddFilesButton);
    Click(BrowseOutputButton);
    Find<QCheckBox>(&page, DeleteSubFilesCheck)->setChecked(true);
    Click(MergeButton);
    EXPECT_TRUE(boxes.Saw("Information", "Files have been merged successfully."));
    // The job's entries and the page's rows are checked separately, since one could be emptied
    // without the other.
    EXPECT_EQ(job.EntryCount(), 0u);
    EXPECT_EQ(Find<QTreeWidget>(&page, SubFileList)->topLevelItemCount(), 0);
    Click(MergeButton);
    EXPECT_TRUE(boxes.Saw("Warning", "Please select at least 2 files (sub-files) to merge."));
    EXPECT_EQ(qtxfs::test::ReadFile(tmp / "out.bin"), "onetwo");
}

// The digest file beside the first part is picked; a damaged part is named in the error boxes
// and nothing is left under the output name, while an intact series merges.
TEST_F(MergeRunsTest, VerifiedMergeRefusesADamagedPart) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "intact");
        // A new directory for each pass keeps the intact pass's data.bin from being found when the
        // damaged pass checks that no output exists.
        qtxfs::test::TempDir dir;
        const std::vector<std::string> parts = {"first part ", "second part"};
        const QStringList paths = WriteSeriesWithDigestFile(dir.Path(), parts);
        ASSERT_EQ(paths.size(), 2);
        // Only the last letter's case changes and the length stays at 11 bytes, so the size can't
        // give the damage away. The digest file was written earlier and still describes the
        // original part.
        if (damaged) qtxfs::test::WriteFile(dir / "data.bin.000002", "second parT");

        // The recorder outlives the pass, so it is emptied to make boxes[0] and the captions
        // belong to this merge alone.
        boxes.boxes.clear();
        MergeJob verifying;
        MergeJobPort verifyingPort{verifying};
        MergePage merge{nullptr, verifyingPort};
        dialogs.answers = {paths, {Q(dir / "data.bin")}};
        Find<QPushButton>(&merge, AddFilesButton)->click();
        Find<QPushButton>(&merge, BrowseOutputButton)->click();
        // Nothing here ticks this box: the page has done so by itself by the time both paths are
        // chosen.
        EXPECT_TRUE(Find<QCheckBox>(&merge, VerifyCheck)->isChecked());
        Find<QPushButton>(&merge, MergeButton)->click();
        if (damaged) {
            ASSERT_EQ(boxes.Captions(), QStringList{"Error"});
            // The box says the output is gone and why, so nobody looks for it.
            EXPECT_EQ(boxes.boxes[0].text, "Failed to merge files.\n\nThe sub-file [" + paths[1] +
                                               "] does not match its digest.\n\nThe merge stopped at that sub-file "
                                               "and the partly merged output was removed. An earlier file of that "
                                               "name, if there was one, is left as it was.");
            EXPECT_FALSE(std::filesystem::exists(dir / "data.bin"));
        } else {
            EXPECT_EQ(boxes.Captions(), QStringList{"Information"});
            EXPECT_EQ(boxes.boxes[0].text,
                      "Files have been merged successfully.\n\nThe merged file matches the digest file.");
            EXPECT_EQ(qtxfs::test::ReadFile(dir / "data.bin"), parts[0] + parts[1]);
        }
    }
}

TEST_F(MergeRunsTest, AFailedMergeReportsAndStillOpensTheFolder) {
    qtxfs::test::WriteFile(tmp / "p1", "one");
    // The second path is never created, so the merge fails when it tries to open that sub-file.
    dialogs.answers = {{Q(tmp / "p1"), Q(tmp / "missing")}, {Q(tmp / "out.bin")}};
    Click(AddFilesButton);
    Click(BrowseOutputButton);
    Find<QCheckBox>(&page, OpenOutputCheck)->setChecked(true);
    Click(MergeButton);
    ASSERT_EQ(boxes.Captions(), QStringList{"Error"});
    EXPECT_EQ(boxes.boxes[0].text,
              "Failed to merge files.\n\nFailed to open file [" + Q(tmp / "missing") + "] for read.");
    EXPECT_EQ(folders.opened.size(), 1);
}

TEST_F(MergeRunsTest, AnOutputThatCannotBeWrittenIsNamedInTheBox) {
    qtxfs::test::WriteFile(tmp / "p1", "one");
    qtxfs::test::WriteFile(tmp / "p2", "two");
    // The directory "none" doesn't exist, so creating the output fails with error 2 although both
    // sub-files are readable.
    dialogs.answers = {{Q(tmp / "p1"), Q(tmp / "p2")}, {Q(tmp / "none" / "out.bin")}};
    Click(AddFilesButton);
    Click(BrowseOutputButton);
    Click(MergeButton);
    ASSERT_EQ(boxes.Captions(), QStringList{"Error"});
    EXPECT_EQ(boxes.boxes[0].text, "Failed to merge files.\n\nERROR: (2) No such file or directory (create " +
                                       Q(tmp / "none" / "out.bin") + ")");
}

// A part missing, or damaged as the digest file beside shows, with the split's recovery files
// beside the parts: the box offers to repair first. Repair First rebuilds the part and merges;
// Cancel leaves everything as it was and merges nothing.
TEST_F(MergeRunsTest, ABrokenPartWithRecoveryFilesBesideIsOfferedARepairFirst) {
    enum class Broken { Missing, Damaged };
    for (const Broken broken : {Broken::Missing, Broken::Damaged}) {
        for (const BoxAnswer answer : {BoxAnswer::RepairFirst, BoxAnswer::Cancel}) {
            SCOPED_TRACE(std::string(broken == Broken::Missing ? "missing" : "damaged") +
                         (answer == BoxAnswer::RepairFirst ? ", repair first" : ", cancel"));
            qtxfs::test::TempDir dir;
            const std::vector<std::string> parts = {std::string(9000, 'a'), std::string(9000, 'b'), "tail"};
            const QStringList paths = WriteSeriesWithDigestFile(dir.Path(), parts);
            ASSERT_EQ(paths.size(), 3);
            // With 4096-byte blocks a 9000-byte part takes three (4096 + 4096 + 808), so the four
            // recovery blocks are enough to rebuild one whole part. The pattern data.bin.00000*
            // matches the parts but not data.bin.sha1.
            const auto made = qtxfs::test::RunCommand("cd " + qtxfs::test::ShellQuote(dir.Path().string()) +
                                                      " && par2 create -q -q -s4096 -c4 data.bin.par2 data.bin.00000*");
            ASSERT_EQ(made.exitCode, 0) << made.err;

            boxes.boxes.clear();
            boxes.answers = {answer};
            MergeJob merging;
            MergeJobPort mergingPort{merging};
            MergePage merge{nullptr, mergingPort};
            dialogs.answers = {paths, {Q(dir / "data.bin")}};
            Find<QPushButton>(&merge, AddFilesButton)->click();
            Find<QPushButton>(&merge, BrowseOutputButton)->click();
            // One byte at offset 100 differs and the length stays 9000.
            const std::string broken2 = std::string(9000, 'b').replace(100, 1, "B");
            // The part is broken only after the page has taken the paths, and after the digest and
            // recovery files were made from the intact parts.
            if (broken == Broken::Missing)
                std::filesystem::remove(dir / "data.bin.000002");
            else
                qtxfs::test::WriteFile(dir / "data.bin.000002", broken2);
            Find<QPushButton>(&merge, MergeButton)->click();
            ASSERT_FALSE(boxes.boxes.empty());
            EXPECT_EQ(boxes.boxes[0].caption, "Question");
            EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::RepairFirstCancel);
            EXPECT_TRUE(boxes.boxes[0].text.contains(paths[1])) << boxes.boxes[0].text.toStdString();
            EXPECT_TRUE(boxes.boxes[0].text.contains(Q(dir / "data.bin.par2"))) << boxes.boxes[0].text.toStdString();
            if (answer == BoxAnswer::RepairFirst) {
                EXPECT_EQ(boxes.Captions(), (QStringList{"Question", "Information"}));
                // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of bytes,
                // as EXPECT_EQ would.
                EXPECT_TRUE(qtxfs::test::ReadFile(dir / "data.bin") == parts[0] + parts[1] + parts[2]);
                EXPECT_TRUE(qtxfs::test::ReadFile(dir / "data.bin.000002") == parts[1]);
            } else {
                EXPECT_EQ(boxes.Captions(), QStringList{"Question"});
                EXPECT_FALSE(std::filesystem::exists(dir / "data.bin"));
                // After Cancel the part is present only in the damaged case; a missing part must
                // not have been rebuilt.
                EXPECT_EQ(std::filesystem::exists(dir / "data.bin.000002"), broken == Broken::Damaged);
            }
        }
    }
}

}  // namespace
}  // namespace qtxfs::ui::test
