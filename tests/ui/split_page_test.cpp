// The split page driven through its real controls: checks, boxes, the plan list and the runs.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QUrl>
#include <ostream>

#include "config/settings.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/settings_store_port.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"

namespace qtxfs::ui::test {
namespace {

using enum SplitPageControl;

class SplitPageTest : public ::testing::Test {
protected:
    // Leaves a page that is ready to split: an input of 300,000 bytes and an output directory. The
    // file is written before ChooseInput(), which shows its size.
    void SetUp() override {
        page = std::make_unique<SplitPage>(nullptr, job, settings);
        qtxfs::test::WriteFile(tmp / "input.dat", std::string(300000, 'x'));
        page->ChooseInput(QString::fromStdString((tmp / "input.dat").string()));
        page->SetOutputDirectory(QString::fromStdString(tmp.Path().string()));
    }
    // click() runs the page's handler directly and returns after it, with any run and its dialog
    // already over. The tests can therefore look at the job and the boxes on the next line.
    void Click(SplitPageControl id) { Find<QPushButton>(page.get(), id)->click(); }
    void Unit(SplitPageControl id) { Find<QRadioButton>(page.get(), id)->click(); }
    void Number(int value) { Find<QSpinBox>(page.get(), SizeNumber)->setValue(value); }
    QTreeWidget* List() { return Find<QTreeWidget>(page.get(), SubFileList); }
    QString Field(SplitPageControl id) { return Find<QLineEdit>(page.get(), id)->text(); }

    qtxfs::test::TempDir tmp;
    FakeSplitPort job;
    FakeSettings settings;
    BoxRecorder boxes;
    FolderRecorder folders;
    // Last in the list and so destroyed first, before the job and settings that it was given.
    std::unique_ptr<SplitPage> page;
};

TEST_F(SplitPageTest, ChoosingAnInputShowsItsSizeAndClearsTheCount) {
    // 300,000 / 1024 is 292.96875, shown rounded to four decimals.
    EXPECT_EQ(Field(FileSizeField), QStringLiteral("300,000 bytes (292.9688 KB)"));
    EXPECT_EQ(Field(LineCountField), QString());
    EXPECT_EQ(job.inputSize, 300000u);
}

struct SizeCase {
    const char* name;
    SplitPageControl unit;
    int number;
    SplitPortMode mode;
    // Bytes for the two size units, but a number of lines for SplitByLines.
    std::uint64_t size;
};

// The parameter in failure messages.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

// Joins the ready-made page with a parameter, so that one TEST_P body runs once for each SizeCase.
class SplitSizeTest : public SplitPageTest, public ::testing::WithParamInterface<SizeCase> {};

// The products are formed in 64 bits: 5,000,000 KB must not wrap.
TEST_P(SplitSizeTest, SplitFileHandsTheJobItsModeAndSize) {
    const SizeCase& c = GetParam();
    if (c.unit == LinesRadio) {
        Click(CheckButton);  // lines need a count first
        ASSERT_EQ(Field(LineCountField), QStringLiteral("1000"));
    }
    Unit(c.unit);
    Number(c.number);
    Click(SplitButton);
    // The count that the lines case needs is a run of the job too, hence 2.
    EXPECT_EQ(job.runs, c.unit == LinesRadio ? 2 : 1);
    EXPECT_EQ(job.lastRequest.mode, c.mode);
    EXPECT_EQ(job.lastRequest.subFileSize, c.size);
    EXPECT_TRUE(boxes.Saw("Information", "File has been split successfully."));
}

// 5,000,000 KB are 5,120,000,000 bytes, more than the 4,294,967,295 that 32 bits can hold. Lines
// are handed on without a factor, so 250 stays 250. The last argument names the cases, and gtest
// requires such names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Units, SplitSizeTest,
                         ::testing::Values(SizeCase{"Kb128", KilobytesRadio, 128, SplitPortMode::SplitBySize, 131072},
                                           SizeCase{"Kb5000000", KilobytesRadio, 5000000, SplitPortMode::SplitBySize,
                                                    5120000000ULL},
                                           SizeCase{"Mb1", MegabytesRadio, 1, SplitPortMode::SplitBySize, 1048576},
                                           SizeCase{"Mb999999999", MegabytesRadio, 999999999,
                                                    SplitPortMode::SplitBySize, 999999999ULL * 1048576ULL},
                                           SizeCase{"Lines250", LinesRadio, 250, SplitPortMode::SplitByLines, 250}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SplitPageTest, KilobytesBelowOneWindowAreRefused) {
    // No unit is clicked, so the default of kilobytes applies: 127 KB are 130,048 bytes, just
    // below the smallest size of 131,072.
    Number(127);
    Click(SplitButton);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Error");
    EXPECT_EQ(boxes.boxes[0].text, "Size of a Sub-File must not be smaller than 128.00 KB.");
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(job.runs, 0);
}

TEST_F(SplitPageTest, MissingFieldsStopBeforeAnything) {
    // A page of its own with nothing filled in, since the fixture's page already has its input and
    // output. It shares the job, so one run counter covers both.
    SplitPage empty(nullptr, job, settings);
    Find<QPushButton>(&empty, SplitButton)->click();
    Find<QPushButton>(&empty, CheckButton)->click();
    // The input is now known and the output field is emptied afterwards, so the directory is the
    // only thing missing for the third warning.
    empty.ChooseInput(page->InputPath());
    Find<QLineEdit>(&empty, OutputDirectoryField)->clear();
    Find<QPushButton>(&empty, SplitButton)->click();
    EXPECT_EQ(boxes.Captions(), (QStringList{"Warning", "Warning", "Warning"}));
    EXPECT_TRUE(boxes.Saw("Warning", "Please specify your file."));
    EXPECT_TRUE(boxes.Saw("Warning", "Please specify your output directory."));
    EXPECT_EQ(job.runs, 0);
}

TEST_F(SplitPageTest, LinesBeforeCheckAreUnknown) {
    Unit(LinesRadio);
    Click(SplitButton);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Warning");
    EXPECT_EQ(boxes.boxes[0].text, "The number of lines in the file is unknown: please click 'Check' first.");
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(job.runs, 0);
    // A count that finds no terminator is a count: the file is one open line, one sub-file.
    job.linesOnDisk = 0;
    // Zero lines is a known result and differs from "not counted yet": after it a split by lines
    // goes ahead. It is the second run, following the count.
    Click(CheckButton);
    EXPECT_EQ(Field(LineCountField), QStringLiteral("0"));
    boxes.boxes.clear();
    Click(SplitButton);
    EXPECT_EQ(job.runs, 2);
    EXPECT_EQ(job.lastRequest.mode, SplitPortMode::SplitByLines);
    EXPECT_FALSE(boxes.Captions().contains(QStringLiteral("Warning")));
}

TEST_F(SplitPageTest, CheckNeedsNoOutputDirectoryAndShowsTheCount) {
    page->SetOutputDirectory(QString());
    // Ticked to show that a count ignores it. The request must still say false.
    Find<QCheckBox>(page.get(), DigestInputCheck)->setChecked(true);
    Click(CheckButton);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(job.lastRequest.mode, SplitPortMode::CountLines);
    EXPECT_FALSE(job.lastRequest.digestInput) << "a count runs without the split options";
    EXPECT_EQ(job.lastRequest.lineTerminator, LineTerminator::Lf);
    EXPECT_EQ(Field(LineCountField), QStringLiteral("1000"));
    EXPECT_TRUE(folders.opened.isEmpty());
}

TEST_F(SplitPageTest, FewLinesPerFileAsksFirst) {
    Click(CheckButton);
    Unit(LinesRadio);
    Number(99);
    boxes.answers = {BoxAnswer::No};
    Click(SplitButton);
    // The one run is the count from the first click; the refused split adds none.
    EXPECT_EQ(job.runs, 1) << "No leaves it at the count";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Question");
    EXPECT_EQ(boxes.boxes[0].text,
              "The number of records per sub-file is very low.\nAre you sure you want to continue splitting the file?");
    EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::YesNo);

    // A new list of answers for the second question. The same click now starts the split, which is
    // run number two.
    boxes.answers = {BoxAnswer::Yes};
    Click(SplitButton);
    EXPECT_EQ(job.runs, 2);
    EXPECT_EQ(job.lastRequest.mode, SplitPortMode::SplitByLines);
    EXPECT_EQ(job.lastRequest.subFileSize, 99u);
}

TEST_F(SplitPageTest, ShownSubFilesCarryTheirTicksIntoTheRun) {
    Number(128);
    Click(ShowSubFilesButton);
    // Two full pieces of 131,072 bytes and a last one of 37,856.
    ASSERT_EQ(List()->topLevelItemCount(), 3);  // 300,000 bytes in 131,072-byte pieces
    EXPECT_EQ(List()->topLevelItem(0)->text(0), "part.000001");
    EXPECT_EQ(List()->currentItem(), List()->topLevelItem(0));
    List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    Click(SplitButton);
    // One flag for each row, in list order. The false in the middle is the row unticked above.
    EXPECT_EQ(job.lastRunSelection, (std::vector<bool>{true, false, true}));
}

TEST_F(SplitPageTest, SelectNoneRefusesTheSplitButNotTheCheck) {
    Number(128);
    Click(ShowSubFilesButton);
    Click(SelectNoneButton);
    Click(SplitButton);
    EXPECT_TRUE(boxes.Saw("Information", "Please select the sub-file(s) you want to be split and saved to disk."));
    EXPECT_EQ(job.runs, 0);
    Click(SelectAllButton);
    for (int row = 0; row < List()->topLevelItemCount(); ++row)
        EXPECT_EQ(List()->topLevelItem(row)->checkState(0), Qt::Checked);
    Click(SelectNoneButton);
    // A count reads the whole input and writes no sub-files, so an empty selection does not stop
    // it.
    Click(CheckButton);
    EXPECT_EQ(job.runs, 1);
}

TEST_F(SplitPageTest, ChangingTheNumberOrUnitEmptiesThePlan) {
    Number(128);
    Click(ShowSubFilesButton);
    ASSERT_GT(List()->topLevelItemCount(), 0);
    // The listed sub-files belong to one size. Kept after a change, their ticks would be applied
    // to pieces that are cut differently.
    Number(200);
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    // The job's plan has to go together with the list, or a later run could still use the old
    // selection.
    EXPECT_TRUE(job.plan.empty());
    Click(ShowSubFilesButton);
    ASSERT_GT(List()->topLevelItemCount(), 0);
    Unit(MegabytesRadio);
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    EXPECT_TRUE(job.plan.empty());
}

TEST_F(SplitPageTest, ACappedPlanIsReported) {
    // 128 KB would give three sub-files, so a cap of two cuts the plan short. The rows that fit
    // are still shown and a box reports the rest.
    job.planCap = 2;
    Number(128);
    Click(ShowSubFilesButton);
    EXPECT_EQ(List()->topLevelItemCount(), 2);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Maximum number of Sub-Files exceeded.");
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Information);
    EXPECT_TRUE(Find<QPushButton>(page.get(), ShowSubFilesButton)->isEnabled());
}

TEST_F(SplitPageTest, SplitOptionsReachTheJob) {
    // FTP is left unticked on purpose, so that the check below sees a false among the true values.
    for (SplitPageControl id : {OpenOutputCheck, CompressCheck, DigestInputCheck, DigestSubFilesCheck, EmailCheck})
        Find<QCheckBox>(page.get(), id)->setChecked(true);
    Number(128);
    Click(SplitButton);
    EXPECT_TRUE(job.lastRequest.compress);
    // The page has only a tick for compression. The format, level and work folder come from the
    // settings port, here the fake's values.
    EXPECT_EQ(job.lastRequest.compressionFormat, ArchiveFormat::SevenZip);
    EXPECT_EQ(job.lastRequest.compressionLevel, 7u);
    EXPECT_EQ(job.lastRequest.compressionDirectory, "/tmp/work");
    EXPECT_TRUE(job.lastRequest.digestInput);
    EXPECT_TRUE(job.lastRequest.digestSubFiles);
    EXPECT_TRUE(job.lastRequest.email);
    EXPECT_FALSE(job.lastRequest.ftp);
    EXPECT_EQ(folders.opened, QStringList{page->OutputDirectory()});
}

TEST_F(SplitPageTest, AFittedMailSizeLimitSetsTheSubFileSizeFromTheEmailSettings) {
    // The part size, the size of the largest e-mail and no error. The part size is not a round
    // number, so it cannot be mistaken for one worked out from the page's own number.
    settings.fitAnswer = {654321, 1048000, {}};
    Unit(LinesRadio);  // the fit cuts by bytes whatever unit was chosen
    Find<QSpinBox>(page.get(), MailLimitNumber)->setValue(1024);
    Find<QCheckBox>(page.get(), FitMailCheck)->setChecked(true);
    EXPECT_FALSE(Find<QSpinBox>(page.get(), SizeNumber)->isEnabled());
    EXPECT_EQ(Find<QLabel>(page.get(), FitMailResultLabel)->text(),
              QStringLiteral("Sub-files of 654321 bytes, e-mails of at most 1048000 bytes."));
    Click(SplitButton);
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(job.lastRequest.mode, SplitPortMode::SplitBySize);
    // The job gets the fitted size exactly. The size field is disabled while the fit is on, and
    // its number plays no part.
    EXPECT_EQ(job.lastRequest.subFileSize, 654321u);
    ASSERT_FALSE(settings.fitAskedWith.empty());
    // The page may ask again whenever a control changes, so only the last question counts.
    EXPECT_EQ(settings.fitAskedWith.back().inputPath, page->InputPath());
    EXPECT_EQ(settings.fitAskedWith.back().inputSize, 300000u);
    // The limit is entered in KB and handed over in bytes: 1024 becomes 1,048,576.
    EXPECT_EQ(settings.fitAskedWith.back().limit, 1024u * 1024u);
}

TEST_F(SplitPageTest, AMailSizeLimitWithoutAFitStopsTheSplitWithTheReason) {
    // An answer that carries an error text means that no size fits. The split then stops, and the
    // page shows that same text in its box.
    settings.fitAnswer.error = QStringLiteral("the limit is smaller than an e-mail without an attachment");
    Find<QCheckBox>(page.get(), FitMailCheck)->setChecked(true);
    Click(SplitButton);
    EXPECT_EQ(job.runs, 0);
    EXPECT_TRUE(boxes.Saw("Error", settings.fitAnswer.error));
}

TEST_F(SplitPageTest, CompressionTurnsTheMailSizeFitOffAndSaysWhy) {
    auto* fit = Find<QCheckBox>(page.get(), FitMailCheck);
    fit->setChecked(true);
    // The fit is ticked first, so this shows that compression takes an existing tick away and does
    // not merely block a new one.
    Find<QCheckBox>(page.get(), CompressCheck)->setChecked(true);
    EXPECT_FALSE(fit->isChecked());
    EXPECT_FALSE(fit->isEnabled());
    EXPECT_TRUE(fit->toolTip().contains(QStringLiteral("compression"))) << fit->toolTip().toStdString();
    EXPECT_TRUE(Find<QSpinBox>(page.get(), SizeNumber)->isEnabled());
    // Unticking compression makes the fit available again; whether its tick comes back is not
    // checked.
    Find<QCheckBox>(page.get(), CompressCheck)->setChecked(false);
    EXPECT_TRUE(fit->isEnabled());
}

// The program's settings port measures the e-mails the configured settings make.
TEST(SettingsStorePortMailFit, TheFittedSizeNeedsBothAddressesAndKeepsTheEmailWithinTheLimit) {
    qtxfs::Settings stored;
    SettingsStorePort port(stored);
    constexpr std::uint64_t kLimit = 1000000;
    // A part size of 0 means no answer. It comes back here with neither address set and again
    // below with only the sender.
    EXPECT_EQ(port.FitSubFilesToMail(QStringLiteral("/data/big.iso"), 50000000, kLimit).partSize, 0u);
    stored.SetEmailSender(u"me@example.org");
    EXPECT_EQ(port.FitSubFilesToMail(QStringLiteral("/data/big.iso"), 50000000, kLimit).partSize, 0u);
    stored.SetEmailRecipients(u"you@example.org");
    const MailFitAnswer answer = port.FitSubFilesToMail(QStringLiteral("/data/big.iso"), 50000000, kLimit);
    EXPECT_TRUE(answer.error.isEmpty()) << answer.error.toStdString();
    // Base64 takes 4 bytes for 3, so the part is under three quarters of the limit, but not far under.
    EXPECT_GT(answer.partSize, kLimit * 7 / 10);
    // The limits are 700,000 and 750,000 bytes. MIME's base64 lines turn 57 bytes into 76
    // characters and a line end of two, so about 730,000 bytes fit into 1,000,000 before the
    // headers are counted.
    EXPECT_LT(answer.partSize, kLimit * 3 / 4);
    EXPECT_LE(answer.messageSize, kLimit);
    // At most 200 bytes may stay unused, which keeps the fit from passing with parts that are
    // needlessly small.
    EXPECT_GT(answer.messageSize, kLimit - 200);
    // An e-mail's headers alone take more than 100 bytes, so no part size is possible and an error
    // text has to explain it.
    const MailFitAnswer tooSmall = port.FitSubFilesToMail(QStringLiteral("/data/big.iso"), 50000000, 100);
    EXPECT_EQ(tooSmall.partSize, 0u);
    EXPECT_FALSE(tooSmall.error.isEmpty());
}

// Paths reach the job whole, however long: a cut one names another file or folder.
TEST_F(SplitPageTest, LongPathsReachTheJobWhole) {
    // Each folder name has 120 characters, which common file systems accept, while the three
    // together take the path past 300.
    const auto deep = tmp / (std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(120, 'c'));
    std::filesystem::create_directories(deep);
    qtxfs::test::WriteFile(deep / "input.dat", std::string(300000, 'x'));
    const QString input = QString::fromStdString((deep / "input.dat").string());
    const QString output = QString::fromStdString(deep.string());
    ASSERT_GT(input.size(), 300);
    page->ChooseInput(input);
    page->SetOutputDirectory(output);
    Click(SplitButton);
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(job.lastRequest.inputPath, input);
    EXPECT_EQ(job.lastRequest.outputDirectory, output);
}

// The digest file option follows the sub-file digests: on with them, and never without them.
TEST_F(SplitPageTest, TheDigestFileOptionFollowsSubFileDigests) {
    auto* digests = Find<QCheckBox>(page.get(), DigestSubFilesCheck);
    auto* digestFile = Find<QCheckBox>(page.get(), WriteDigestFileCheck);
    EXPECT_FALSE(digestFile->isEnabled());
    Number(128);
    Click(SplitButton);
    // The option is disabled as long as sub-file digests are off, and the request must say false
    // whatever its tick says.
    EXPECT_FALSE(job.lastRequest.writeDigestFile);

    digests->click();
    EXPECT_TRUE(digestFile->isEnabled());
    EXPECT_TRUE(digestFile->isChecked());
    Click(SplitButton);
    EXPECT_TRUE(job.lastRequest.writeDigestFile);

    // Unticking the file alone leaves the digests on: they are still computed but not written to a
    // file.
    digestFile->click();
    Click(SplitButton);
    EXPECT_TRUE(job.lastRequest.digestSubFiles);
    EXPECT_FALSE(job.lastRequest.writeDigestFile);

    digests->click();
    EXPECT_FALSE(digestFile->isEnabled());
    Click(CheckButton);  // a count writes nothing
    EXPECT_FALSE(job.lastRequest.writeDigestFile);
}

TEST_F(SplitPageTest, AFailedSplitStillOpensTheOutputDirectory) {
    // Replaces the fake's worker with one that ends as a failed split does, with two error boxes
    // and no success box.
    job.worker = [](FakeSplitPort&, WorkerLink& link) {
        link.StopElapsedTimer();
        link.ShowBox(u"ERROR", u"Failed to split the file.", BoxIcon::Error);
        link.ShowBox(u"ERROR MESSAGE", u"ERROR: (2) No such file or directory", BoxIcon::Error);
    };
    Find<QCheckBox>(page.get(), OpenOutputCheck)->setChecked(true);
    Number(128);
    Click(SplitButton);
    EXPECT_EQ(boxes.Captions(), (QStringList{"ERROR", "ERROR MESSAGE"}));
    // The folder opens after a failure too, so the tick is tied to the end of the run and not to
    // its success.
    EXPECT_EQ(folders.opened.size(), 1);
}

// The recovery percentage starts from RECOVERY_PERCENT, writes every change back to it, and goes
// with a split (never with a count); 0 reads "None".
TEST_F(SplitPageTest, TheRecoveryPercentageComesFromTheSettingsAndGoesWithTheSplit) {
    settings.recoveryPercent = 15;
    // A new page is needed, because the fixture's page was built before the setting changed and
    // the number is taken over at construction.
    SplitPage fresh(nullptr, job, settings);
    fresh.ChooseInput(QString::fromStdString((tmp / "input.dat").string()));
    fresh.SetOutputDirectory(QString::fromStdString(tmp.Path().string()));
    auto* percent = Find<QSpinBox>(&fresh, RecoveryPercentNumber);
    EXPECT_EQ(percent->value(), 15);
    EXPECT_EQ(percent->text(), QStringLiteral("15 %"));
    EXPECT_EQ(percent->maximum(), 100);

    Find<QSpinBox>(&fresh, SizeNumber)->setValue(128);
    // A usual value and both ends of the range. Each one must reach the settings as soon as it is
    // set, before any split is started.
    for (int value : {10, 0, 100}) {
        SCOPED_TRACE(value);
        percent->setValue(value);
        EXPECT_EQ(settings.recoveryPercent, static_cast<std::uint32_t>(value));
        Find<QPushButton>(&fresh, SplitButton)->click();
        EXPECT_EQ(job.lastRequest.mode, SplitPortMode::SplitBySize);
        EXPECT_EQ(job.lastRequest.recoveryPercent, static_cast<std::uint32_t>(value));
    }
    percent->setValue(0);
    EXPECT_EQ(percent->text(), QStringLiteral("None"));
    // Not 0, so the 0 in the count's request must come from the mode and not from the control.
    percent->setValue(20);
    Find<QPushButton>(&fresh, CheckButton)->click();
    EXPECT_EQ(job.lastRequest.mode, SplitPortMode::CountLines);
    EXPECT_EQ(job.lastRequest.recoveryPercent, 0u);
}

// No file browser answered: the box says so and names the folder.
// Numbered files of an earlier split in the way: the page asks Replace / Cancel before the
// split, and only Replace lets it run, told to remove them.
TEST_F(SplitPageTest, EarlierSubFilesInTheWayAreReplacedOnlyWhenTheUserSaysSo) {
    struct Case {
        const char* what;
        QStringList stale;
        BoxAnswer answer;
        bool runs;
    };
    QStringList seven;
    // Builds input.dat.000004 to input.dat.000010, padded with zeros to six digits. The split
    // makes three sub-files, so these seven lie beyond its last one.
    for (int n = 4; n <= 10; ++n) seven.append(QStringLiteral("input.dat.%1").arg(n, 6, 10, QLatin1Char('0')));
    // The first row has Cancel ready and still runs, which shows that no question was asked. The
    // third answers No, which the box does not offer: anything but Replace stops the split.
    const Case cases[] = {
        {"none in the way", {}, BoxAnswer::Cancel, true},
        {"cancelled", seven, BoxAnswer::Cancel, false},
        {"box closed", seven, BoxAnswer::No, false},
        {"replaced", seven, BoxAnswer::Replace, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one page and one job, so the boxes, answers and run counter start afresh
        // for each.
        boxes.boxes.clear();
        boxes.answers = {c.answer};
        job.stale = c.stale;
        job.runs = 0;
        Number(128);
        Click(SplitButton);
        EXPECT_EQ(job.runs, c.runs ? 1 : 0);
        if (c.runs) {
            // The job is told to remove files only when some were found and the user agreed.
            EXPECT_EQ(job.lastRequest.replaceStale, !c.stale.isEmpty());
        }
        if (c.stale.isEmpty()) {
            EXPECT_FALSE(boxes.Captions().contains(QStringLiteral("Question")));
            continue;
        }
        ASSERT_FALSE(boxes.boxes.empty());
        // The question comes before the run, so it is the first box; after Replace the run's own
        // boxes follow it.
        const BoxRequest& asked = boxes.boxes.front();
        EXPECT_EQ(asked.caption, QStringLiteral("Question"));
        EXPECT_EQ(asked.buttons, BoxButtons::ReplaceCancel);
        // Five names are listed and the rest is counted: 5 and 2 more are the 7 in the first line.
        EXPECT_EQ(asked.text,
                  QStringLiteral("The output directory holds 7 file(s) of an earlier split that this split "
                                 "would not replace:\ninput.dat.000004\ninput.dat.000005\ninput.dat.000006\n"
                                 "input.dat.000007\ninput.dat.000008\n... and 2 more\n\nReplace removes them "
                                 "before splitting; Cancel leaves the folder as it is."));
        EXPECT_EQ(job.staleAskedWith.back().outputDirectory, QString::fromStdString(tmp.Path().string()));
    }
    // A count writes nothing and never asks.
    const std::size_t asked = job.staleAskedWith.size();
    Click(CheckButton);
    EXPECT_EQ(job.staleAskedWith.size(), asked);
}

TEST_F(SplitPageTest, AnOutputFolderThatCannotBeOpenedIsReported) {
    // The recorder now answers that the folder could not be opened, which the page must report
    // after the split.
    folders.answer = false;
    Find<QCheckBox>(page.get(), OpenOutputCheck)->setChecked(true);
    Number(128);
    Click(SplitButton);
    ASSERT_EQ(folders.opened.size(), 1);
    EXPECT_TRUE(
        boxes.Saw("ERROR", "Failed to open the output directory:\n" + QString::fromStdString(tmp.Path().string())))
        << boxes.Captions().join(",").toStdString();
}

// Drops what the drag carries on the page; answers whether the page took it.
bool Drop(QWidget* page, const QList<QUrl>& urls) {
    // Holds the URLs for both events, which keep only a pointer to it, so it has to live until the
    // end of the function.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    // A widget that refuses the drag does not get the drop in Qt either, so the drop event is sent
    // only after an accepted enter.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);
    return drop.isAccepted();
}

TEST_F(SplitPageTest, ADroppedFileBecomesTheInput) {
    qtxfs::test::WriteFile(tmp / "dropped.txt", std::string(1024, 'z'));
    // Counted first, so that the emptied line count below is a change and not just the starting
    // state.
    Click(CheckButton);
    ASSERT_FALSE(Field(LineCountField).isEmpty());
    const QString dropped = QString::fromStdString((tmp / "dropped.txt").string());
    EXPECT_TRUE(Drop(page.get(), {QUrl::fromLocalFile(dropped)}));
    EXPECT_EQ(Field(InputField), dropped);
    EXPECT_EQ(job.input, dropped);
    // Exactly 1,024 bytes get no KB figure, while the 2,048 bytes in the browsing test do.
    EXPECT_EQ(Field(FileSizeField), QStringLiteral("1,024 bytes"));
    EXPECT_EQ(Field(LineCountField), QString()) << "a new input forgets the count";

    // A folder, two files, a remote file or a missing one are not an input.
    const QString before = Field(InputField);
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(tmp.Path().string()));
    // Each list must be refused on entering, before any drop. The last one names a local file that
    // does not exist.
    for (const QList<QUrl>& urls :
         {QList<QUrl>{folder}, QList<QUrl>{QUrl::fromLocalFile(dropped), QUrl::fromLocalFile(dropped)},
          QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.txt"))},
          QList<QUrl>{QUrl::fromLocalFile(dropped + QStringLiteral(".gone"))}}) {
        EXPECT_FALSE(Drop(page.get(), urls)) << urls.constFirst().toString().toStdString();
    }
    EXPECT_EQ(Field(InputField), before);
}

TEST_F(SplitPageTest, BrowsingSetsTheFields) {
    FileDialogAnswers dialogs;
    qtxfs::test::WriteFile(tmp / "other.txt", std::string(2048, 'y'));
    // One answer for each dialog, in the order of the clicks: a file, a folder and an empty list
    // for a cancelled dialog.
    dialogs.answers = {{QString::fromStdString((tmp / "other.txt").string())}, {QStringLiteral("/srv/out")}, {}};
    Click(CheckButton);
    ASSERT_FALSE(Field(LineCountField).isEmpty());
    Click(BrowseInputButton);
    EXPECT_EQ(Field(InputField), QString::fromStdString((tmp / "other.txt").string()));
    EXPECT_EQ(Field(FileSizeField), QStringLiteral("2,048 bytes (2.0000 KB)"));
    EXPECT_EQ(Field(LineCountField), QString()) << "a new input forgets the count";
    Click(BrowseOutputButton);
    // The chosen folder goes into the field as it is; nothing here creates it.
    EXPECT_EQ(Field(OutputDirectoryField), QStringLiteral("/srv/out"));
    Click(BrowseInputButton);  // cancelled: nothing changes
    EXPECT_EQ(Field(InputField), QString::fromStdString((tmp / "other.txt").string()));
}

}  // namespace
}  // namespace qtxfs::ui::test
