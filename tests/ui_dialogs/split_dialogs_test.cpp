// The digest list and the statistics after real split runs; Copy through the toolkit's clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTreeWidget>

#include "engine/split/split_job.h"
#include "job_dialog_fixture.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/digest_list_dialog_controls.h"
#include "ui/dialogs/job_dialogs.h"
#include "ui/dialogs/statistics_dialog.h"

namespace qtxfs::ui::test {
namespace {

using qtxfs::test::WriteFile;

// Splits a 5000-byte file for real and compares the digest list, the copied text, the statistics
// and the saved digest file with values worked out from the same data. SplitIntoTwo leaves the
// finished job with the caller; the digest source reads the job and the dialog reads the source,
// so they are declared in that order and the job goes last.
class SplitDialogTest : public JobDialogTest {
protected:
    // The first part is 3000 a's and 1096 b's, the second the remaining 904 b's, so their digests
    // differ and swapped rows would be noticed.
    const std::string data = std::string(3000, 'a') + std::string(2000, 'b');  // two parts of 4 KiB at most
    std::filesystem::path input = dir / "data.bin";

    // Returns void because ASSERT_TRUE can leave only a void function.
    void SplitIntoTwo(SplitJob& job, bool withPlan) {
        WriteFile(input, data);
        job.SetInputFile(U(input));
        SplitOptions options;
        options.inputPath = U(input);
        options.outputDirectory = U(dir.Path());
        options.mode = SplitMode::SplitBySize;
        options.subFileSize = 4096;
        options.digestInput = true;
        options.digestSubFiles = true;
        // The plan is optional; the rows expected are the same with and without it.
        if (withPlan) job.BuildPlan(options);
        ASSERT_TRUE(job.Run(options)) << QString::fromStdU16String(std::u16string(job.LastErrorText())).toStdString();
    }
};

TEST_F(SplitDialogTest, SplitDigestsWithAndWithoutPlanAndTheirClipboardText) {
    for (const bool withPlan : {false, true}) {
        SplitJob job;
        SplitIntoTwo(job, withPlan);
        SplitDigestSource source(job);
        DigestListDialog dialog(source);
        const std::vector<std::pair<QString, QString>> expected = {
            {Q(input), Digest(data)},
            {"data.bin.000001", Digest(data.substr(0, 4096))},
            {"data.bin.000002", Digest(data.substr(4096))},
        };
        EXPECT_EQ(ListedRows(dialog), expected) << "plan " << withPlan;

        // Cleared so that the text of the first pass cannot stand in for a copy that failed in the
        // second.
        QGuiApplication::clipboard()->clear();
        BoxRecorder recorder;
        Control<QPushButton>(&dialog, DigestListDialogControl::CopyButton)->click();
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text, "Records have been copied to the clipboard.");
        QString text;
        for (const auto& [file, digest] : expected) text += file + "\t" + digest + "\r\n";
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

        const RunStatistics s = SplitStatistics(job);
        EXPECT_EQ(s.path, Q(input));
        EXPECT_EQ(s.fileSize, data.size());
        EXPECT_EQ(s.bytesRead, data.size());
        // Equal to the input's size, so the sub-files add no bytes of their own.
        EXPECT_EQ(s.bytesWritten, data.size());
    }
}

TEST_F(SplitDialogTest, SaveProposesNameSha1BesideTheSubFilesAndSha1sumAcceptsIt) {
    SplitJob job;
    SplitIntoTwo(job, false);
    SplitDigestSource source(job);
    EXPECT_EQ(source.SuggestedDigestFilePath(), Q(dir / "data.bin.sha1"));
    DigestListDialog dialog(source);
    const auto boxes = Save(dialog, Q(dir / "data.bin.sha1"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Information");
    EXPECT_EQ(Sha1sumCheck(dir / "data.bin.sha1"), 0);
    // Unlike the copied text, the file has lower-case digests, two blanks, bare names and plain
    // line feeds.
    EXPECT_EQ(qtxfs::test::ReadFile(dir / "data.bin.sha1"),
              (Digest(data) + "  data.bin\n" + Digest(data.substr(0, 4096)) + "  data.bin.000001\n" +
               Digest(data.substr(4096)) + "  data.bin.000002\n")
                  .toLower()
                  .toStdString());
}

}  // namespace
}  // namespace qtxfs::ui::test
