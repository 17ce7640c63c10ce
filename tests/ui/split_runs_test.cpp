// The split page over the real split job: what lands on disk after a run started from the page,
// and Terminate on a real run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "config/settings.h"
#include "delivery/split_delivery.h"
#include "engine/progress_target.h"
#include "engine/split/split_job.h"
#include "engine/split/sub_file_delivery.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/split_job_port.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"
#include "ui/progress/progress_dialog_controls.h"

namespace qtxfs::ui::test {
namespace {

using enum SplitPageControl;

namespace fs = std::filesystem;

// Builds test data that repeats the same bytes on each call. The i * 131 part alone would repeat
// every 256 bytes and make all 128 KB pieces alike; i / 977 shifts it, so pieces that are swapped
// or written twice show up in a comparison. Byte 1 is 131, and byte 977 is 243 + 1 = 244.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

// Every line ends in CR LF, the last one too, so the number of line feeds equals count. The
// numbers in the text let a test find where a given line begins.
std::string Lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "record " + std::to_string(i) + "\r\n";
    return text;
}

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Each test gets its own folder, job and page. A test sets options through the page's own
// controls, clicks, and then reads the output folder and the recorded boxes.
class SplitRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The output folder has to exist before a split, since the page asks about a missing one
        // instead of writing.
        fs::create_directory(tmp / "out");
        page = std::make_unique<SplitPage>(nullptr, port, settings);
        page->SetOutputDirectory(Q(tmp / "out"));
    }
    // The file is written before its path goes to the page. A second call with the same name
    // replaces the content.
    void Input(const std::string& name, const std::string& bytes) {
        qtxfs::test::WriteFile(tmp / name, bytes);
        page->ChooseInput(Q(tmp / name));
    }
    // click() runs the handlers before it returns, and a split started this way is over by then,
    // so tests look at the disk on the next line. Answers for the boxes therefore have to be set
    // before the call.
    void Click(SplitPageControl id) { Find<QPushButton>(page.get(), id)->click(); }
    // QSpinBox::setValue clamps silently to the box's range, so a number outside it would split by
    // another size than the test names.
    void Size(SplitPageControl unit, int number) {
        Find<QRadioButton>(page.get(), unit)->click();
        Find<QSpinBox>(page.get(), SizeNumber)->setValue(number);
    }
    // The sub-files in the output directory, in name order, read back.
    std::vector<std::pair<std::string, std::string>> SubFiles() {
        // Takes in everything that lies in the folder, so a digest file or a delivery record
        // counts as an entry too.
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(tmp / "out"))
            files.emplace_back(entry.path().filename().string(), qtxfs::test::ReadFile(entry.path()));
        // The directory iterator gives no fixed order. Pairs compare by name first, and the
        // zero-padded numbers make name order the same as number order.
        std::sort(files.begin(), files.end());
        return files;
    }
    // Equals the input only while the folder holds nothing but plain sub-files of one run.
    std::string Joined() {
        std::string whole;
        for (const auto& f : SubFiles()) whole += f.second;
        return whole;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // page goes before the settings, the port and the job it works on, and the port is built after
    // the job it is given.
    qtxfs::test::TempDir tmp;
    SplitJob job;
    SplitJobPort port{job};
    FakeSettings settings;  // line feed terminators, 7z level 7
    BoxRecorder boxes;
    FolderRecorder folders;
    std::unique_ptr<SplitPage> page;
};

TEST_F(SplitRunsTest, SplitByKilobytesAndMegabytes) {
    // 2621457 bytes make three sub-files either way: 2 x 1024000 with 573457 left over, or 2 x
    // 1048576 with 524305 left over.
    const std::string data = Pattern(2621440 + 17);  // 2.5 MiB and a bit
    Input("data.bin", data);
    Size(KilobytesRadio, 1000);
    // Starts as true, so the test also fails if no box appears or the dialog is not visible when
    // one does.
    bool clockRunningAtBox = true;
    // Runs while the box is being shown, which is the moment when the progress dialog can still be
    // inspected. It is found by object name among the top-level widgets, because the test holds no
    // pointer to it.
    boxes.onBox = [&](const BoxRequest&) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == ControlId(ProgressDialogControl::Dialog).Name() && w->isVisible())
                clockRunningAtBox = Find<QTimer>(w, ProgressDialogControl::ElapsedTimer)->isActive();
    };
    Click(SplitButton);
    EXPECT_TRUE(boxes.Saw("Information", "File has been split successfully."));
    EXPECT_FALSE(clockRunningAtBox) << "the elapsed time stops when the run is over";
    auto files = SubFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].first, "data.bin.000001");
    EXPECT_EQ(files[0].second.size(), 1024000u);
    EXPECT_EQ(files[2].second.size(), data.size() - 2 * 1024000u);
    EXPECT_EQ(Joined(), data);

    // The second run would otherwise meet the files of the first and ask about replacing them.
    for (const auto& f : files) fs::remove(tmp / "out" / f.first);
    Size(MegabytesRadio, 1);
    Click(SplitButton);
    files = SubFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].second.size(), 1048576u);
    EXPECT_EQ(files[2].first, "data.bin.000003");
    EXPECT_EQ(Joined(), data);
}

// The page's recovery percentage reaches the real split: par2 verifies the set it leaves.
TEST_F(SplitRunsTest, RecoveryDataChosenOnThePageLandsBesideTheSubFiles) {
    // 300000 bytes in 128 KB pieces give three sub-files: two of 131072 bytes and one of 37856.
    Input("data.bin", Pattern(300000));
    Size(KilobytesRadio, 128);
    Find<QSpinBox>(page.get(), RecoveryPercentNumber)->setValue(10);
    Click(SplitButton);
    EXPECT_TRUE(boxes.Saw("Information", "File has been split successfully."));
    EXPECT_TRUE(fs::exists(tmp / "out" / "data.bin.par2"));
    // par2 runs inside the output folder, where the recovery set and the sub-files lie together.
    // Exit code 0 means that the files match the set and need no repair.
    const auto verify = qtxfs::test::RunCommand("cd " + qtxfs::test::ShellQuote((tmp / "out").string()) +
                                                " && par2 verify -q data.bin.par2");
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
}

// An output directory the run cannot use is named before any sub-file: a missing one is
// offered to be made, a file in its place is refused.
TEST_F(SplitRunsTest, AnOutputDirectoryThatCannotBeUsedIsNamedInTheBox) {
    // A regular file that takes the place of a folder for the second case.
    qtxfs::test::WriteFile(tmp / "file", "");
    struct Case {
        fs::path directory;
        BoxIcon icon;
        QString start;
    };
    const Case cases[] = {
        {tmp / "nowhere", BoxIcon::Question, "The output directory does not exist:\n"},
        {tmp / "file", BoxIcon::Error, "The output directory is not a folder:\n"},
    };
    Input("data.bin", Pattern(300000));
    Size(KilobytesRadio, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory.string());
        // Both cases share one recorder, so boxes and answers are set afresh for each; the count
        // below then belongs to this click alone.
        boxes.boxes.clear();
        boxes.answers = {BoxAnswer::No};
        page->SetOutputDirectory(Q(c.directory));
        Click(SplitButton);
        // Exactly one box: neither a follow-up question nor a success message comes after it.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].icon, c.icon);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(c.start + Q(c.directory))) << boxes.boxes[0].text.toStdString();
        // Answering No must not create the folder.
        EXPECT_FALSE(fs::exists(tmp / "nowhere"));
    }
}

// A second split with larger sub-files into the same folder: the page names the first run's
// higher sub-files and removes them only on Replace.
TEST_F(SplitRunsTest, EarlierHigherSubFilesAreRemovedOnlyOnReplace) {
    const std::string data = Pattern(300000);
    Input("data.bin", data);
    Size(KilobytesRadio, 128);
    Click(SplitButton);
    ASSERT_EQ(SubFiles().size(), 3u);
    const auto first = SubFiles();
    // 300000 bytes fit into one sub-file of 1 MB, so the new split leaves 000002 and 000003
    // without a counterpart.
    Size(MegabytesRadio, 1);
    // data.bin.000001 is overwritten (asked first); the higher two are the earlier split's.
    for (BoxAnswer answer : {BoxAnswer::Cancel, BoxAnswer::Replace}) {
        boxes.boxes.clear();
        // The first answer is for the question about overwriting 000001, the second for the one
        // about the higher sub-files. The Cancel round is checked by the next round: its second
        // box could not name 000002 and 000003 again if Cancel had removed them.
        boxes.answers = {BoxAnswer::Replace, answer};
        Click(SplitButton);
        // At least two, because a run that goes ahead may add its closing box.
        ASSERT_GE(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::ReplaceCancelDontAsk);
        // The colon and line break before the name and the blank line after it show that the list
        // holds this one name and no other.
        EXPECT_NE(boxes.boxes[0].text.indexOf(QStringLiteral(":\ndata.bin.000001\n\n")), -1)
            << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.boxes[1].buttons, BoxButtons::ReplaceCancel);
        EXPECT_NE(boxes.boxes[1].text.indexOf(QStringLiteral(":\ndata.bin.000002\ndata.bin.000003\n\n")), -1)
            << boxes.boxes[1].text.toStdString();
    }
    const auto files = SubFiles();
    // After Replace only the new sub-file is left, and it holds the whole input.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, "data.bin.000001");
    EXPECT_EQ(files[0].second, data);
    EXPECT_NE(first.size(), files.size());
}

// What the boxes say when a split writes nothing: an empty input succeeds with a note; a
// sub-file that cannot be written whole is named as not finished, and nothing is left of it.
TEST_F(SplitRunsTest, AnEmptyInputOrAnUnfinishedSubFileIsSaid) {
    Input("empty.bin", "");
    Size(KilobytesRadio, 128);
    Click(SplitButton);
    // One box in all, so the empty input gives no warning or error as well.
    EXPECT_EQ(boxes.Captions(), QStringList{"Information"});
    EXPECT_TRUE(boxes.Saw("Information", "The input file is empty: no sub-file was written."));
    EXPECT_TRUE(SubFiles().empty());

    boxes.boxes.clear();
    Input("data.bin", Pattern(300000));
    // The limit applies to the whole process, so the input is written before it is lowered, and
    // the old value is kept to be put back.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit changes. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    small.rlim_cur = 1000;
    // By default SIGXFSZ ends the process. When it is ignored, going over the limit makes the call
    // fail with EFBIG, which the split can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The low limit covers this click alone; limit and handler are put back before the checks.
    Click(SplitButton);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    const QString part = Q(tmp / "out" / "data.bin.000001");
    // The system's error names the .part file, while the sentence after it uses the sub-file's
    // final name. The count is 0 because the very first sub-file failed.
    EXPECT_TRUE(boxes.Saw("Error", "ERROR: (27) File too large (reserve " + part + ".part)\n\n" + part +
                                       " was not finished; 0 sub-files finished."))
        << boxes.Captions().join(",").toStdString();
    // Neither the .part file nor the final name may remain.
    EXPECT_TRUE(SubFiles().empty());
}

TEST_F(SplitRunsTest, SubFileDigestsLeaveTheDigestFileBesideTheSubFiles) {
    Input("data.bin", Pattern(300000));
    Size(KilobytesRadio, 128);
    // click() toggles the box, so this relies on it being unticked at the start.
    Find<QCheckBox>(page.get(), DigestSubFilesCheck)->click();
    Click(SplitButton);
    // Stops here on failure, since the digest file is read next.
    ASSERT_TRUE(boxes.Saw("Information", "File has been split successfully."));
    const std::string digestFile = qtxfs::test::ReadFile(tmp / "out" / "data.bin.sha1");
    // Looks for the end of a digest line: two spaces, the bare file name without a folder, and a
    // line feed. The third sub-file is the last one, so its presence shows that the list goes to
    // the end.
    EXPECT_NE(digestFile.find("  data.bin.000003\n"), std::string::npos) << digestFile;
}

TEST_F(SplitRunsTest, CheckThenSplitByLines) {
    const std::string text = Lines(1000);
    Input("records.txt", text);
    // 1000 lines at 250 each make four sub-files.
    Size(LinesRadio, 250);
    // Without a line count the page warns and does not split; after Check the same click works.
    Click(SplitButton);
    EXPECT_TRUE(boxes.Saw("Warning", "The number of lines in the file is unknown: please click 'Check' first."));
    Click(CheckButton);
    // The field shows the count with a thousands separator.
    EXPECT_EQ(Find<QLineEdit>(page.get(), LineCountField)->text(), QStringLiteral("1,000"));
    Click(SplitButton);
    const auto files = SubFiles();
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].second, text.substr(0, text.find("record 251")));
    EXPECT_EQ(Joined(), text);
}

// 1000 lines at 99 each make ten full sub-files and an eleventh with the last 10 lines. No has to
// leave the folder empty; Yes on the same settings splits.
TEST_F(SplitRunsTest, NinetyNineLinesAsksAndYesSplits) {
    Input("records.txt", Lines(1000));
    Click(CheckButton);
    Size(LinesRadio, 99);
    boxes.answers = {BoxAnswer::No};
    Click(SplitButton);
    EXPECT_TRUE(SubFiles().empty());
    boxes.answers = {BoxAnswer::Yes};
    Click(SplitButton);
    EXPECT_EQ(SubFiles().size(), 11u);
}

TEST_F(SplitRunsTest, OnlyTheTickedSubFilesAreWritten) {
    // Three full pieces of 131072 bytes and a fourth of 5 bytes.
    const std::string data = Pattern(3 * 131072 + 5);
    Input("data.bin", data);
    Size(KilobytesRadio, 128);
    Click(ShowSubFilesButton);
    auto* list = Find<QTreeWidget>(page.get(), SubFileList);
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(3)->text(0), "data.bin.000004");
    // Rows count from 0, so row 1 is sub-file 000002.
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    Click(SplitButton);
    const auto files = SubFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].first, "data.bin.000001");
    // Leaving one out does not renumber the rest: the third piece keeps its number and its own
    // range of the input.
    EXPECT_EQ(files[1].first, "data.bin.000003");
    EXPECT_EQ(files[1].second, data.substr(2 * 131072, 131072));
}

TEST_F(SplitRunsTest, TerminateYesStopsARealSplit) {
    // 1 GiB in 128 KB pieces would make 8192 sub-files, enough work for the run to be still going
    // when Terminate is clicked.
    const std::uint64_t size = 1ULL << 30;  // sparse: reads are cheap, only the parts written cost
    // If the run did not stop, it would write the full size, so that much space plus 64 MiB has to
    // be free.
    if (qtxfs::test::FreeDiskSpace(tmp.Path()) < size + (64ULL << 20)) GTEST_SKIP() << "needs 1 GiB free";
    qtxfs::test::WriteSparseFile(tmp / "big.bin", size);
    page->ChooseInput(Q(tmp / "big.bin"));
    Size(KilobytesRadio, 128);
    // Filled in beforehand, so that finding the field empty after the run means something.
    Find<QLineEdit>(page.get(), LineCountField)->setText(QStringLiteral("123"));
    boxes.answers = {BoxAnswer::Yes};
    // Terminate as soon as the dialog runs.
    auto* poll = new QTimer;
    int tries = 0;
    // The click on Split does not return until the run is over, so Terminate has to come from a
    // timer that fires in the event loop running meanwhile.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &tries] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == ControlId(ProgressDialogControl::Dialog).Name() && w->isVisible()) {
                // Stopped before the click: Terminate opens a question, and a timer still running
                // could fire again while that is open. Deletion is deferred because this code runs
                // inside the timer's own signal.
                poll->stop();
                poll->deleteLater();
                Find<QPushButton>(w, ProgressDialogControl::TerminateButton)->click();
                return;
            }
        }
        // Gives up at tick 2001, so the timer does not run on if the dialog never appears.
        if (++tries > 2000) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(1);
    Click(SplitButton);
    // The question is the only box: no success or error message follows the Yes.
    EXPECT_EQ(boxes.Captions(), QStringList{"Question"});
    EXPECT_EQ(Find<QLineEdit>(page.get(), LineCountField)->text(), QString());
    EXPECT_EQ(job.GetLineCount(), 0u);
    EXPECT_LT(SubFiles().size(), 8192u) << "the run stopped before its end";
}

// The page's Compress option reaches the delivery channels with the configured format.
TEST_F(SplitRunsTest, CompressTickedPacksEverySubFile) {
    qtxfs::Settings programSettings;
    SplitDelivery delivery(programSettings);
    job.SetDelivery(&delivery);
    // The work folder has to exist for the archives to be made; the next test relies on a missing
    // one to make them fail.
    fs::create_directory(tmp / "work");
    settings.workDirectory = Q(tmp / "work");
    Input("data.bin", Pattern(300000));
    Size(KilobytesRadio, 128);
    Find<QCheckBox>(page.get(), CompressCheck)->setChecked(true);
    Click(SplitButton);
    EXPECT_TRUE(boxes.Saw("Information", "File has been split successfully."))
        << boxes.Captions().join(",").toStdString();
    // An archive takes the sub-file's full name with .7z added.
    for (const char* archive : {"data.bin.000001.7z", "data.bin.000002.7z", "data.bin.000003.7z"}) {
        const auto path = tmp / "out" / archive;
        ASSERT_TRUE(fs::exists(path)) << archive;
        // Listing makes 7zz read the archive, so a file that merely has the right name does not
        // pass.
        const auto listing = qtxfs::test::RunCommand("7zz l " + qtxfs::test::ShellQuote(path.string()));
        EXPECT_EQ(listing.exitCode, 0) << listing.out;
    }
    // The job is a fixture member and outlives the local delivery object, so its pointer is
    // cleared first.
    job.SetDelivery(nullptr);
}

// Delivery failures do not pause the split: one box when the run is over says what arrived and
// lists, one line per sub-file and channel, the channel's reason. Without a digest file there
// is nothing to send again from.
TEST_F(SplitRunsTest, DeliveryFailuresAreListedInOneBoxAtTheEnd) {
    qtxfs::Settings programSettings;
    SplitDelivery delivery(programSettings);
    job.SetDelivery(&delivery);
    settings.workDirectory = Q(tmp / "missing");  // no archive can be made there
    Input("data.bin", Pattern(300000));
    Size(KilobytesRadio, 128);
    Find<QCheckBox>(page.get(), CompressCheck)->setChecked(true);
    Click(SplitButton);
    // The one Warning takes the place of the usual success box.
    ASSERT_EQ(boxes.Captions(), QStringList{"Warning"});
    const BoxRequest& summary = boxes.boxes[0];
    EXPECT_EQ(summary.icon, BoxIcon::Warning);
    EXPECT_EQ(summary.buttons, BoxButtons::Ok);
    EXPECT_TRUE(summary.text.startsWith("The file was split. Delivery: archive 0 of 3 delivered.\n"))
        << summary.text.toStdString();
    const QStringList lines = summary.details.split(QLatin1Char('\n'));
    // Three parts also means no line break at the end, which would add an empty fourth.
    ASSERT_EQ(lines.size(), 3) << summary.details.toStdString();
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(lines[k - 1].startsWith(QStringLiteral("data.bin.00000%1 - archive: ERROR: (2) ").arg(k)))
            << lines[k - 1].toStdString();
    const auto files = SubFiles();
    // Failed archives do not cost the plain sub-files: three of them and data.bin.delivery, which
    // sorts last because digits come before letters.
    ASSERT_EQ(files.size(), 4u) << "every sub-file was written, beside the delivery record";
    EXPECT_EQ(files.front().first, "data.bin.000001");
    EXPECT_EQ(files.back().first, "data.bin.delivery");
    job.SetDelivery(nullptr);
}

// Stands in for the e-mail channel behind the job's delivery seam: the first run fails the
// sub-files it is told to, every later run delivers; each result is reported as it comes.
class StandInMail final : public SubFileDelivery {
public:
    // One entry for each file handed over, kept across runs, so a test can tell the split's files
    // from those sent again.
    struct Handed {
        int run;
        std::u16string name;
    };
    // Has to come before Hand: it raises the run number that decides about failing, and it takes
    // the progress target that results are reported to.
    void BeginRun(const DeliveryChoices& choices, const DeliveryRunInfo&, const SplitRunContext& context) override {
        ++runs;
        lastChoices = choices;
        progress = context.progress;
    }
    void Hand(const FinishedSubFile& file) override {
        DeliveryResult result;
        result.number = file.number;
        result.subFile = file.name;
        result.kind = file.kind;
        result.channel = DeliveryChannel::Email;
        result.target = u"127.0.0.1:2525";
        // Only sub-files in run 1 can fail. Checking the kind keeps the digest file out, whatever
        // number it carries.
        const bool fails = runs == 1 && file.kind == DeliveredFileKind::SubFile && failing.contains(file.number);
        result.state = fails ? DeliveryState::Failed : DeliveryState::Delivered;
        if (fails) result.reason = u"552 message too big";
        handed.push_back({runs, result.subFile});
        // Reported before the result is moved into the list, as nothing may be read from it
        // afterwards. The target may be null.
        if (progress) progress->ReportDelivery(result);
        results.push_back(std::move(result));
    }
    // Hands the results over and leaves an empty list, so the next run starts without the old
    // ones.
    std::vector<DeliveryResult> EndRun() override { return std::exchange(results, {}); }

    std::set<std::uint64_t> failing;
    int runs = 0;
    DeliveryChoices lastChoices;
    std::vector<Handed> handed;

private:
    ProgressTarget* progress = nullptr;
    std::vector<DeliveryResult> results;
};

// A split whose e-mail fails for two sub-files: the progress dialog lists them as they come, no
// box shows until the split is over, the one box then names them, and its button sends the set
// again on the same channel without splitting again.
TEST_F(SplitRunsTest, FailedDeliveriesAreListedAsTheyComeAndSentAgainFromTheSummary) {
    StandInMail mail;
    mail.failing = {2, 3};
    job.SetDelivery(&mail);
    SplitJobPort mailingPort{job, &mail};
    // The page from SetUp works on the port without mail. The new one knows nothing of the old
    // one's output folder, so that is set again.
    page = std::make_unique<SplitPage>(nullptr, mailingPort, settings);
    page->SetOutputDirectory(Q(tmp / "out"));
    Input("data.bin", Pattern(300000));
    Size(KilobytesRadio, 128);
    Find<QCheckBox>(page.get(), DigestSubFilesCheck)->setChecked(true);  // and with it the digest file
    Find<QCheckBox>(page.get(), EmailCheck)->setChecked(true);

    std::size_t handedAtFirstBox = 0;
    // Starts with a marker, so an empty list at the end can only come from a later box that found
    // the dialog open.
    QStringList listedAtFirstBox, listedAtLastBox{"not seen"};
    QString deliveredAtLastBox;
    boxes.onBox = [&](const BoxRequest&) {
        QDialog* dialog = OpenProgressDialog();
        if (dialog == nullptr) return;
        QStringList listed;
        auto* list = Find<QListWidget>(dialog, ProgressDialogControl::FailureList);
        for (int row = 0; row < list->count(); ++row) listed.append(list->item(row)->text());
        // The box is already recorded when this runs, so a size of 1 means the first box.
        if (boxes.boxes.size() == 1) {
            handedAtFirstBox = mail.handed.size();
            listedAtFirstBox = listed;
        } else {
            listedAtLastBox = listed;
            deliveredAtLastBox = Find<QLineEdit>(dialog, ProgressDialogControl::DeliveredField)->text();
        }
    };
    // Answers the summary box, which starts the second delivery run within the same click.
    boxes.answers = {BoxAnswer::SendAgain};
    Click(SplitButton);

    EXPECT_EQ(handedAtFirstBox, 4u) << "no box before the three sub-files and the digest file were handed";
    EXPECT_EQ(listedAtFirstBox, (QStringList{"data.bin.000002 - e-mail: 552 message too big (127.0.0.1:2525)",
                                             "data.bin.000003 - e-mail: 552 message too big (127.0.0.1:2525)"}));
    ASSERT_EQ(boxes.Captions(), (QStringList{"Warning", "Information"}));
    const BoxRequest& summary = boxes.boxes[0];
    EXPECT_EQ(summary.buttons, BoxButtons::SendAgainClose);
    // Four files were handed over. Sub-files 2 and 3 failed; sub-file 1 and the digest file
    // arrived.
    EXPECT_TRUE(summary.text.startsWith("The file was split. Delivery: e-mail 2 of 4 delivered.\n"))
        << summary.text.toStdString();
    // The box repeats the dialog's lines word for word and in the same order.
    EXPECT_EQ(summary.details, listedAtFirstBox.join(QLatin1Char('\n')));

    // Run 1 belongs to the split, run 2 to the button in the summary box.
    ASSERT_EQ(mail.runs, 2) << "Send Again What Failed ran the delivery once more";
    EXPECT_TRUE(mail.lastChoices.email);
    EXPECT_FALSE(mail.lastChoices.ftp || mail.lastChoices.compress) << "on the same channels";
    std::set<std::u16string> sentAgain;
    for (const auto& handed : mail.handed)
        if (handed.run == 2) sentAgain.insert(handed.name);
    // Requires the two failed sub-files to be among those sent again, without ruling out others in
    // that run.
    EXPECT_TRUE(sentAgain.contains(u"data.bin.000002") && sentAgain.contains(u"data.bin.000003"));
    EXPECT_TRUE(boxes.boxes[1].text.startsWith("The files were sent again. Delivery: e-mail "))
        << boxes.boxes[1].text.toStdString();
    EXPECT_EQ(listedAtLastBox, QStringList()) << "the dialog shows the round sent again, not the split's failures";
    EXPECT_TRUE(boxes.boxes[1].text.contains(deliveredAtLastBox)) << deliveredAtLastBox.toStdString();
    job.SetDelivery(nullptr);
}

}  // namespace
}  // namespace qtxfs::ui::test
