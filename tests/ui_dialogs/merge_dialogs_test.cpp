// The digest list and the statistics after real merge runs; Copy through the toolkit's clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTreeWidget>

#include "engine/merge/merge_job.h"
#include "job_dialog_fixture.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/digest_list_dialog_controls.h"
#include "ui/dialogs/job_dialogs.h"
#include "ui/dialogs/statistics_dialog.h"
#include "ui/dialogs/statistics_dialog_controls.h"

namespace qtxfs::ui::test {
namespace {

using qtxfs::test::WriteFile;

using MergeDialogTest = JobDialogTest;

// Follows one run through the list, the clipboard and the statistics. The expected digests are
// computed from the literal text by the reference SHA-1, not taken from the job.
TEST_F(MergeDialogTest, MergeDigestsAndStatistics) {
    WriteFile(dir / "p1", "first part ");
    WriteFile(dir / "p2", "second part");
    MergeJob job;
    job.AddFile(U(dir / "p1"));
    job.AddFile(U(dir / "p2"));
    job.SetOutputPath(U(dir / "joined"));
    job.SetSubFileDigests(true);
    job.SetOutputDigest(true);
    ASSERT_TRUE(job.Run(nullptr));
    // The checks below read the job after Reset(), so digests and byte counts have to outlive it.
    job.Reset();

    MergeDigestSource source(job);
    DigestListDialog dialog(source);
    // The output comes first, then the sub-files in the order they were added.
    const std::vector<std::pair<QString, QString>> expected = {
        {Q(dir / "joined"), Digest("first part second part")},
        {Q(dir / "p1"), Digest("first part ")},
        {Q(dir / "p2"), Digest("second part")},
    };
    EXPECT_EQ(ListedRows(dialog), expected);
    // Row 0 is the output, so index 2 is p2.
    Control<QTreeWidget>(&dialog, DigestListDialogControl::List)->topLevelItem(2)->setSelected(true);
    EXPECT_EQ(FieldText(&dialog, DigestListDialogControl::FileField), Q(dir / "p2"));

    // Cleared first, so text left from an earlier copy cannot satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    BoxRecorder recorder;
    Control<QPushButton>(&dialog, DigestListDialogControl::CopyButton)->click();
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "Information");
    QString text;
    // One line per row, in list order: path, tab, digest, CR LF.
    for (const auto& [file, digest] : expected) text += file + "\t" + digest + "\r\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    StatisticsDialog statistics(MergeStatistics(job));
    EXPECT_EQ(FieldText(&statistics, StatisticsDialogControl::FileField), Q(dir / "joined"));
    // 11 bytes of p1 and 11 of p2; the trailing space in p1 counts.
    EXPECT_EQ(FieldText(&statistics, StatisticsDialogControl::FileSizeField), "22 bytes");
    EXPECT_EQ(FieldText(&statistics, StatisticsDialogControl::BytesReadField), "22 bytes");
    EXPECT_EQ(FieldText(&statistics, StatisticsDialogControl::BytesWrittenField), "22 bytes");
}

// Save... writes the output and the sub-files in the form sha1sum -c checks; a file that cannot
// be written, or a list without digests, gets the error boxes with the reason.
TEST_F(MergeDialogTest, SaveWritesADigestFileSha1sumAccepts) {
    // The parts sit in a subdirectory so that the saved names show they are relative to the digest
    // file: parts/p1, not just p1.
    std::filesystem::create_directories(dir / "parts");
    WriteFile(dir / "parts" / "p1", "first part ");
    WriteFile(dir / "parts" / "p2", "second part");
    MergeJob job;
    job.AddFile(U(dir / "parts" / "p1"));
    job.AddFile(U(dir / "parts" / "p2"));
    job.SetOutputPath(U(dir / "joined"));
    MergeDigestSource source(job);
    {
        DigestListDialog dialog(source);  // before any run: no digests
        const auto boxes = Save(dialog, Q(dir / "none.sha1"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Failed to save records to the file.\n\nNo data to be saved.");
        EXPECT_FALSE(std::filesystem::exists(dir / "none.sha1"));
    }
    // The same source serves the next dialog, so it has to pick up digests made after it was
    // constructed.
    job.SetSubFileDigests(true);
    job.SetOutputDigest(true);
    ASSERT_TRUE(job.Run(nullptr));
    job.Reset();

    DigestListDialog dialog(source);
    // Cancelling is neither success nor failure, so no box appears.
    EXPECT_TRUE(Save(dialog, QString()).empty());
    const auto saved = Save(dialog, Q(dir / "joined.sha1"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].caption, "Information");
    // A sha1sum line is the digest, two spaces and the name. The expected text is lowered as a
    // whole, which works because the names have no capitals.
    EXPECT_EQ(qtxfs::test::ReadFile(dir / "joined.sha1"),
              (Digest("first part second part") + "  joined\n" + Digest("first part ") + "  parts/p1\n" +
               Digest("second part") + "  parts/p2\n")
                  .toLower()
                  .toStdString());
    EXPECT_EQ(Sha1sumCheck(dir / "joined.sha1"), 0);
    // Same length with only the last letter changed, so the check can fail on content alone.
    WriteFile(dir / "parts" / "p2", "second parT");
    EXPECT_NE(Sha1sumCheck(dir / "joined.sha1"), 0);

    const auto failed = Save(dialog, Q(dir / "no such directory" / "joined.sha1"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].caption, "Error");
    // Only the fixed opening is compared exactly; the reason after it just has to name the path.
    EXPECT_TRUE(failed[0].text.startsWith("Failed to save records to the file.\n\n"));
    EXPECT_TRUE(failed[0].text.contains("no such directory")) << failed[0].text.toStdString();
}

// No output path is set and the job is not run, so the list has no output row and p1 has an empty
// digest.
TEST_F(MergeDialogTest, WithoutOutputPathTheListStartsWithTheFirstSubFile) {
    WriteFile(dir / "p1", "x");
    MergeJob job;
    job.AddFile(U(dir / "p1"));
    MergeDigestSource source(job);
    DigestListDialog dialog(source);
    const std::vector<std::pair<QString, QString>> expected = {{Q(dir / "p1"), ""}};
    EXPECT_EQ(ListedRows(dialog), expected);
    BoxRecorder recorder;
    Control<QPushButton>(&dialog, DigestListDialogControl::CopyButton)->click();
    // The clipboard text still has its head line, empty.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "\t\r\n" + Q(dir / "p1") + "\t\r\n");
}

// Differs from the test above: a listed file without a digest still copies, while a list with no
// files is an error.
TEST_F(MergeDialogTest, EmptyMergeListCopiesNothing) {
    MergeJob job;
    MergeDigestSource source(job);
    DigestListDialog dialog(source);
    EXPECT_TRUE(ListedRows(dialog).empty());
    BoxRecorder recorder;
    Control<QPushButton>(&dialog, DigestListDialogControl::CopyButton)->click();
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "Error");
    EXPECT_EQ(recorder.boxes[0].text, "Failed to copy records to the clipboard.\n\nNo data to be copied.");
}

}  // namespace
}  // namespace qtxfs::ui::test
