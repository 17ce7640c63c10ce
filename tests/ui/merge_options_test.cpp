// The merge page, the options page and the digest list: what the user is told and offered, and
// that the keyboard alone reaches every control.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <set>

#include "engine/merge/merge_job.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/merge_job_port.h"
#include "ui/common/overwrite_question.h"
#include "ui/dialogs/digest_list_dialog.h"
#include "ui/dialogs/digest_list_dialog_controls.h"
#include "ui/dialogs/job_dialogs.h"
#include "ui/pages/merge_page.h"
#include "ui/pages/merge_page_controls.h"
#include "ui/pages/options_page.h"
#include "ui/pages/options_page_controls.h"

namespace qtxfs::ui::test {
namespace {

using enum MergePageControl;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Writes NAME.000001.. and, when asked, NAME.sha1 listing them (digests of nothing: only the
// names matter here).
QStringList WriteSeries(const std::filesystem::path& dir, const std::string& name, int parts, bool digestFile) {
    QStringList paths;
    std::string lines = "da39a3ee5e6b4b0d3255bfef95601890afd80709  " + name + ".iso\n";
    for (int i = 1; i <= parts; ++i) {
        const std::string part = name + ".00000" + std::to_string(i);
        qtxfs::test::WriteFile(dir / part, "x");
        paths.append(Q(dir / part));
        lines += "da39a3ee5e6b4b0d3255bfef95601890afd80709  " + part + "\n";
    }
    if (digestFile) qtxfs::test::WriteFile(dir / (name + ".sha1"), lines);
    return paths;
}

class MergeBehaviourTest : public ::testing::Test {
protected:
    void SetUp() override { ResetOverwriteQuestions(); }
    void TearDown() override { ResetOverwriteQuestions(); }
    void Click(MergePageControl id) { Find<QPushButton>(&page, id)->click(); }
    // One file chosen in the dialog: its series is looked for off the window's thread.
    void Add(const QStringList& paths) {
        dialogs.answers = {paths};
        Click(AddFilesButton);
        const QDeadlineTimer hangGuard(60000);
        while (page.IsAddingFiles() && !hangGuard.hasExpired()) QCoreApplication::processEvents();
        ASSERT_FALSE(page.IsAddingFiles());
    }
    QString Field(MergePageControl id) { return Find<QLineEdit>(&page, id)->text(); }

    qtxfs::test::TempDir tmp;
    FakeMergePort job;
    BoxRecorder boxes;
    FileDialogAnswers dialogs;
    FolderRecorder folders;
    MergePage page{nullptr, job};
};

// The output is suggested from the series' name, or from what its digest file calls the whole
// file, until the user names one.
TEST_F(MergeBehaviourTest, OutputIsSuggestedFromTheSeriesUntilTheUserNamesOne) {
    const QStringList plain = WriteSeries(tmp.Path(), "plain.bin", 2, false);
    boxes.answers = {BoxAnswer::Yes};
    Add({plain[0]});
    EXPECT_EQ(Field(OutputField), Q(tmp / "plain.bin"));

    page.findChild<QTreeWidget*>(ControlId(SubFileList).Name())->selectAll();
    Click(RemoveFilesButton);
    const QStringList named = WriteSeries(tmp.Path(), "disk", 2, true);
    boxes.answers = {BoxAnswer::Yes};
    Add({named[1]});
    EXPECT_EQ(Field(OutputField), Q(tmp / "disk.iso"));

    auto* output = Find<QLineEdit>(&page, OutputField);
    output->selectAll();
    QTest::keyClicks(output, "mine.bin");
    boxes.answers = {BoxAnswer::Yes};
    Add({plain[0]});
    EXPECT_EQ(output->text(), "mine.bin");
    // A bare name goes beside the sub-files.
    Click(MergeButton);
    EXPECT_EQ(job.outputAtRun, Q(tmp / "mine.bin"));
}

// The digest file offered is the one of the series added last; it goes when its series leaves.
TEST_F(MergeBehaviourTest, VerifyFollowsTheList) {
    const QStringList first = WriteSeries(tmp.Path(), "a.bin", 2, true);
    const QStringList second = WriteSeries(tmp.Path(), "b.bin", 2, true);
    auto* verify = Find<QCheckBox>(&page, VerifyCheck);
    boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    Add({first[0]});
    EXPECT_EQ(Field(DigestFileField), Q(tmp / "a.bin.sha1"));
    Add({second[0]});
    EXPECT_EQ(Field(DigestFileField), Q(tmp / "b.bin.sha1"));
    EXPECT_TRUE(verify->isChecked());

    auto* list = page.findChild<QTreeWidget*>(ControlId(SubFileList).Name());
    list->clearSelection();
    for (int row : {2, 3}) list->topLevelItem(row)->setSelected(true);
    Click(RemoveFilesButton);
    EXPECT_EQ(Field(DigestFileField), Q(tmp / "a.bin.sha1"));
    list->selectAll();
    Click(RemoveFilesButton);
    EXPECT_EQ(Field(DigestFileField), QString());
    EXPECT_FALSE(verify->isChecked());
}

// An existing output is replaced only when the user says so; "don't ask again" holds.
TEST_F(MergeBehaviourTest, AnExistingOutputIsReplacedOnlyWhenTheUserSaysSo) {
    qtxfs::test::WriteFile(tmp / "p.000001", "1");
    qtxfs::test::WriteFile(tmp / "q.000001", "2");
    qtxfs::test::WriteFile(tmp / "out", "earlier");
    Add({Q(tmp / "p.000001"), Q(tmp / "q.000001")});
    Find<QLineEdit>(&page, OutputField)->setText(Q(tmp / "out"));
    struct Case {
        BoxAnswer answer;
        int runs;  // after this answer
        int questions;
    };
    for (const Case& c : {Case{BoxAnswer::Cancel, 0, 1}, Case{BoxAnswer::Replace, 1, 2},
                          Case{BoxAnswer::ReplaceDontAskAgain, 2, 3}, Case{BoxAnswer::Cancel, 3, 3}}) {
        boxes.answers = {c.answer};
        Click(MergeButton);
        EXPECT_EQ(job.runs, c.runs);
        int questions = 0;
        for (const BoxRequest& box : boxes.boxes) questions += box.buttons == BoxButtons::ReplaceCancelDontAsk;
        EXPECT_EQ(questions, c.questions);
    }
    EXPECT_EQ(boxes.boxes[0].caption, "Question");
    EXPECT_EQ(boxes.boxes[0].text,
              "The output file [" + Q(tmp / "out") + "] already exists.\nDo you want to replace it?");
    // A folder is no output at all.
    Find<QLineEdit>(&page, OutputField)->setText(tmp.Path().string().c_str());
    Click(MergeButton);
    EXPECT_EQ(job.runs, 3);
    EXPECT_EQ(boxes.boxes.back().icon, BoxIcon::Warning);
}

// The sub-files a merge deleted leave the list, but their digests stay in the digest list.
TEST(MergeDigestsAfterDelete, DeletedSubFilesKeepTheirDigestsInTheList) {
    qtxfs::test::TempDir tmp;
    qtxfs::test::WriteFile(tmp / "p.000001", "one");
    qtxfs::test::WriteFile(tmp / "p.000002", "two");
    MergeJob merge;
    MergeJobPort port{merge};
    BoxRecorder boxes;
    FileDialogAnswers dialogs;
    FolderRecorder folders;
    MergePage page{nullptr, port};
    dialogs.answers = {{Q(tmp / "p.000001"), Q(tmp / "p.000002")}, {Q(tmp / "out")}};
    Find<QPushButton>(&page, AddFilesButton)->click();
    Find<QPushButton>(&page, BrowseOutputButton)->click();
    for (MergePageControl id : {DeleteSubFilesCheck, DigestOutputCheck, DigestSubFilesCheck})
        Find<QCheckBox>(&page, id)->setChecked(true);
    Find<QPushButton>(&page, MergeButton)->click();
    ASSERT_EQ(boxes.Captions(), QStringList{"Information"});
    EXPECT_EQ(merge.EntryCount(), 0u);
    const std::vector<DigestRow> rows = MergeDigestSource(merge).Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].file, Q(tmp / "p.000001"));
    for (const DigestRow& row : rows) EXPECT_EQ(row.digest.size(), 40) << row.file.toStdString();
}

TEST(DigestFileSave, ANameWithoutExtensionGetsSha1) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {{"/d/list", "/d/list.sha1"},     {"/d/list.sha1", "/d/list.sha1"},  {"/d/list.txt", "/d/list.txt"},
                 {"/d.x/list", "/d.x/list.sha1"}, {"/d/.hidden", "/d/.hidden.sha1"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(WithDigestFileExtension(c.chosen), c.written) << c.chosen;
}

class FakeOptions final : public OptionsAccess {
public:
    OptionsValues Load() const override { return values; }
    QString Store(const OptionsValues& stored, const std::optional<QString>& newPassword) override {
        values = stored;
        if (newPassword) {
            typed.push_back(*newPassword);
            // Protected again each time, longer than what was typed.
            values.smtpStoredPassword = QStringLiteral("protected-%1:").arg(typed.size()) + *newPassword;
        }
        return {};
    }
    SmtpTestJob PrepareSmtpTest(const SmtpTestValues&) override {
        return [](RunControl&) { return SmtpTestOutcome{}; };
    }
    OptionsValues values;
    std::vector<QString> typed;
};

// Filling and storing the page again and again shows the same mask and stores nothing new; a
// typed password is stored once and then masked too.
TEST(OptionsPageFixes, PasswordMaskStaysTheSameOnEveryVisit) {
    FakeOptions options;
    options.values.smtpAuthType = "LOGIN";
    options.values.smtpStoredPassword = "protected-0:abc";
    BoxRecorder boxes;
    OptionsPage page(options);
    auto* password = Find<QLineEdit>(&page, OptionsPageControl::SmtpPasswordField);
    const QString mask = password->text();
    EXPECT_FALSE(mask.contains("abc"));
    for (int visit = 0; visit < 3; ++visit) {
        page.StoreOptionsPage();
        page.FillOptionsPage();
        EXPECT_EQ(password->text(), mask);
    }
    EXPECT_TRUE(options.typed.empty());

    password->setFocus();
    password->end(false);
    QTest::keyClicks(password, "n3w");  // typed after the mask: the mask is no part of it
    EXPECT_EQ(password->text(), "n3w");
    page.StoreOptionsPage();
    EXPECT_EQ(options.typed, std::vector<QString>{"n3w"});
    EXPECT_EQ(password->text(), mask);
    page.FillOptionsPage();
    EXPECT_EQ(password->text(), mask);

    options.values.smtpStoredPassword.clear();
    page.FillOptionsPage();
    EXPECT_EQ(password->text(), QString());
}

TEST(OptionsPageFixes, LoginAndPasswordFollowTheAuthentication) {
    FakeOptions options;
    OptionsPage page(options);
    auto* auth = Find<QComboBox>(&page, OptionsPageControl::SmtpAuthList);
    const struct {
        int index;
        bool enabled;
    } cases[] = {{0, false}, {1, true}, {3, true}, {0, false}};
    for (const auto& c : cases) {
        auth->setCurrentIndex(c.index);
        EXPECT_EQ(Find<QLineEdit>(&page, OptionsPageControl::SmtpLoginField)->isEnabled(), c.enabled) << c.index;
        EXPECT_EQ(Find<QLineEdit>(&page, OptionsPageControl::SmtpPasswordField)->isEnabled(), c.enabled) << c.index;
    }
}

TEST(OptionsPageFixes, TheRatioShowsItsValue) {
    FakeOptions options;
    options.values.compressionRatio = 7;
    OptionsPage page(options);
    auto* value = Find<QLabel>(&page, OptionsPageControl::RatioValue);
    EXPECT_EQ(value->text(), "7");
    Find<QSlider>(&page, OptionsPageControl::RatioSlider)->setValue(2);
    EXPECT_EQ(value->text(), "2");
}

// The letter after '&', upper case; none when the text has no mnemonic.
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// Every button and check box has a letter; none is used twice in its window, and a page leaves
// the main window's letters alone.
TEST(Mnemonics, EveryButtonHasItsOwnLetter) {
    FakeMergePort job;
    FakeOptions options;
    MergePage merge(nullptr, job);
    OptionsPage optionsPage(options);
    struct Source final : DigestListSource {
        std::vector<DigestRow> Rows() const override { return {}; }
        bool CopyToClipboard() override { return true; }
        QString ErrorText() const override { return {}; }
        QString SuggestedDigestFilePath() const override { return {}; }
        bool SaveDigestFile(const QString&, QString&) const override { return true; }
    } source;
    DigestListDialog digests(source);
    const QString mainWindowLetters = "SMOVL";
    const struct {
        const char* name;
        QWidget* window;
        bool page;
    } windows[] = {
        {"merge page", &merge, true}, {"options page", &optionsPage, true}, {"digest list", &digests, false}};
    for (const auto& w : windows) {
        std::set<QChar> used;
        auto take = [&](const QString& text) {
            const QChar letter = Mnemonic(text);
            EXPECT_FALSE(letter.isNull()) << w.name << ": " << text.toStdString();
            if (letter.isNull()) return;
            EXPECT_TRUE(used.insert(letter).second) << w.name << ": " << text.toStdString();
            if (w.page) {
                EXPECT_FALSE(mainWindowLetters.contains(letter)) << w.name << ": " << text.toStdString();
            }
        };
        for (QAbstractButton* button : w.window->findChildren<QAbstractButton*>()) {
            if (button->objectName().isEmpty() || button->text().isEmpty()) continue;  // inner parts of lists
            take(button->text());
        }
        for (QLabel* label : w.window->findChildren<QLabel*>())
            if (label->buddy() != nullptr) take(label->text());
    }
}

// At 200 % on a 1600 x 1000 screen the window has 800 x 500 of its own pixels; the pages leave
// room in it for the main window's banner, tabs and buttons.
TEST(PageLayouts, PagesFitTheMainWindowAtTwiceTheScale) {
    FakeMergePort job;
    FakeOptions options;
    MergePage merge(nullptr, job);
    OptionsPage optionsPage(options);
    for (QWidget* page : {static_cast<QWidget*>(&merge), static_cast<QWidget*>(&optionsPage)}) {
        const QSize least = page->minimumSizeHint();
        EXPECT_LE(least.width(), 780) << page->objectName().toStdString() << " " << least.width();
        EXPECT_LE(least.height(), 360) << page->objectName().toStdString() << " " << least.height();
        // And they grow with the window.
        page->resize(least * 2);
        EXPECT_EQ(page->size(), least * 2);
    }
}

// Tab passes result fields by; the digest list's columns leave the digest whole.
TEST(DigestListLayout, TheDigestColumnIsNeverCut) {
    struct Source final : DigestListSource {
        std::vector<DigestRow> Rows() const override {
            return {{QString(200, QLatin1Char('n')), QString(40, QLatin1Char('D'))}};
        }
        bool CopyToClipboard() override { return true; }
        QString ErrorText() const override { return {}; }
        QString SuggestedDigestFilePath() const override { return {}; }
        bool SaveDigestFile(const QString&, QString&) const override { return true; }
    } source;
    DigestListDialog dialog(source);
    dialog.show();
    auto* list = Find<QTreeWidget>(&dialog, DigestListDialogControl::List);
    for (const QSize size : {dialog.minimumSize(), dialog.size(), dialog.size() * 2}) {
        dialog.resize(size);
        QCoreApplication::processEvents();
        const QFontMetrics metrics(list->font());
        EXPECT_GE(list->columnWidth(1), metrics.horizontalAdvance(QString(40, QLatin1Char('D'))));
        EXPECT_LE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width() + 1);
    }
    EXPECT_EQ(Find<QLineEdit>(&dialog, DigestListDialogControl::DigestField)->focusPolicy(), Qt::ClickFocus);
    EXPECT_LT(dialog.minimumSize().width(), 1600 / 2);
}

// A merge with the keyboard alone: the output typed, Add File(s), Merge Files, each reached
// by its mnemonic or with Tab and pressed with Enter.
TEST(KeyboardMerge, TypedOutputAddedFilesAndMergeByKeys) {
    qtxfs::test::TempDir tmp;
    qtxfs::test::WriteFile(tmp / "x1", "one");
    qtxfs::test::WriteFile(tmp / "x2", "two");
    MergeJob merge;
    MergeJobPort port{merge};
    BoxRecorder boxes;
    FileDialogAnswers dialogs;
    FolderRecorder folders;
    MergePage page{nullptr, port};
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    dialogs.answers = {{Q(tmp / "x1"), Q(tmp / "x2")}};

    QTest::keyClick(&page, Qt::Key_F, Qt::AltModifier);  // Output Filename
    ASSERT_EQ(QApplication::focusWidget(), Find<QLineEdit>(&page, OutputField));
    QTest::keyClicks(QApplication::focusWidget(), Q(tmp / "whole"));
    QTest::keyClick(&page, Qt::Key_A, Qt::AltModifier);  // Add File(s), pressed as a click is shown
    const QDeadlineTimer hangGuard(60000);
    while (merge.EntryCount() < 2 && !hangGuard.hasExpired()) QCoreApplication::processEvents();
    ASSERT_EQ(merge.EntryCount(), 2u);
    auto* mergeButton = Find<QPushButton>(&page, MergeButton);
    for (int tabs = 0; tabs < 30 && QApplication::focusWidget() != mergeButton; ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), mergeButton);
    QTest::keyClick(mergeButton, Qt::Key_Return);
    EXPECT_EQ(boxes.Captions(), QStringList{"Information"});
    EXPECT_EQ(qtxfs::test::ReadFile(tmp / "whole"), "onetwo");
}

}  // namespace
}  // namespace qtxfs::ui::test
