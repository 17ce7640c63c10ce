// The split page from the keyboard and with typed paths: the tab chain, a split done with keys
// only, paths checked when used, the overwrite question, F1.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/main_window.h"
#include "ui/common/job_notice.h"
#include "ui/common/manual_viewer.h"
#include "ui/common/overwrite_question.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"

namespace qtxfs::ui::test {
namespace {

using enum SplitPageControl;

class SplitKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetOverwriteQuestions();
        qtxfs::test::WriteFile(tmp / "input.dat", std::string(300000, 'x'));
        window = std::make_unique<MainWindow>(split, merge, settings, QStringLiteral("/dev/null"));
        window->SetClosingAnimation(false);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        ResetOverwriteQuestions();
        window.reset();
    }
    QString Input() const { return QString::fromStdString((tmp / "input.dat").string()); }
    QString Folder() const { return QString::fromStdString(tmp.Path().string()); }
    QLineEdit* Field(SplitPageControl id) { return Find<QLineEdit>(window->Split(), id); }
    // Types into a field as a user would: its old text selected away first.
    void Type(SplitPageControl id, const QString& text) {
        QLineEdit* field = Field(id);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    void PressSplit() { Find<QPushButton>(window->Split(), SplitButton)->click(); }

    qtxfs::test::TempDir tmp;
    FakeSplitPort split;
    FakeMergePort merge;
    FakeSettings settings;
    BoxRecorder boxes;
    std::unique_ptr<MainWindow> window;
};

// Read-only fields are passed by: from the input field, Split File is a few Tabs away.
TEST_F(SplitKeyboardTest, TabFromTheInputReachesSplitFileInAFewPresses) {
    Field(InputField)->setFocus();
    auto* splitButton = Find<QPushButton>(window->Split(), SplitButton);
    int presses = 0;
    while (QApplication::focusWidget() != splitButton && presses < 30) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ++presses;
        EXPECT_NE(QApplication::focusWidget(), Field(FileSizeField));
        EXPECT_NE(QApplication::focusWidget(), Field(LineCountField));
    }
    EXPECT_LE(presses, 8);
}

// Typing the input, leaving the output to follow it, tabbing to Split File and pressing Enter.
TEST_F(SplitKeyboardTest, AKeyboardOnlySplitRuns) {
    Type(InputField, Input());
    QTest::keyClick(Field(InputField), Qt::Key_Tab);
    EXPECT_EQ(Field(OutputDirectoryField)->text(), Folder()) << "the output follows the input";
    EXPECT_EQ(split.inputSize, 300000u);
    auto* splitButton = Find<QPushButton>(window->Split(), SplitButton);
    for (int presses = 0; QApplication::focusWidget() != splitButton && presses < 30; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), splitButton);
    QTest::keyClick(splitButton, Qt::Key_Return);
    ASSERT_EQ(split.runs, 1);
    EXPECT_EQ(split.lastRequest.inputPath, Input());
    EXPECT_EQ(split.lastRequest.outputDirectory, Folder());
    EXPECT_TRUE(boxes.Saw("Information", "File has been split successfully."));
}

// Typed paths are checked when they are used: a missing input is named; a missing output folder
// is made, parents too, when the user agrees.
TEST_F(SplitKeyboardTest, TypedPathsAreCheckedWhenUsed) {
    struct Case {
        const char* what;
        QString input, output;
        std::vector<BoxAnswer> answers;
        int runs;
        BoxIcon firstBox;
        bool folderMade;
    };
    const QString missingFolder = Folder() + QStringLiteral("/new/deeper");
    const Case cases[] = {
        {"a missing input", Folder() + QStringLiteral("/nothing.dat"), Folder(), {}, 0, BoxIcon::Warning, false},
        {"a folder given as input", Folder(), Folder(), {}, 0, BoxIcon::Warning, false},
        {"a missing output, not made", Input(), missingFolder, {BoxAnswer::No}, 0, BoxIcon::Question, false},
        {"an input file as output", Input(), Input(), {}, 0, BoxIcon::Error, false},
        {"a missing output, made", Input(), missingFolder, {BoxAnswer::Yes}, 1, BoxIcon::Question, true},
    };
    for (const Case& c : cases) {
        boxes.boxes.clear();
        boxes.answers = c.answers;
        split.runs = 0;
        Type(InputField, c.input);
        Type(OutputDirectoryField, c.output);
        PressSplit();
        EXPECT_EQ(split.runs, c.runs) << c.what;
        ASSERT_FALSE(boxes.boxes.empty()) << c.what;
        EXPECT_EQ(boxes.boxes[0].icon, c.firstBox) << c.what;
        EXPECT_EQ(QDir(missingFolder).exists(), c.folderMade) << c.what;
    }
}

// Sub-files of the same name are not overwritten without a question; "don't ask again" holds
// for the rest of the session.
TEST_F(SplitKeyboardTest, OverwritingSubFilesAsksFirst) {
    window->Split()->ChooseInput(Input());
    split.existing = {QStringLiteral("input.dat.000001"), QStringLiteral("input.dat.000002")};
    boxes.answers = {BoxAnswer::Cancel};
    PressSplit();
    EXPECT_EQ(split.runs, 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Question");
    EXPECT_TRUE(boxes.boxes[0].text.contains("input.dat.000002"));
    EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::ReplaceCancelDontAsk);

    boxes.answers = {BoxAnswer::ReplaceDontAskAgain};
    PressSplit();
    EXPECT_EQ(split.runs, 1);
    boxes.boxes.clear();
    PressSplit();
    EXPECT_EQ(split.runs, 2);
    EXPECT_FALSE(boxes.Captions().contains("Question")) << "not asked again this session";

    // Files a split would leave as an earlier split's keep their own question only.
    ResetOverwriteQuestions();
    split.existing = {QStringLiteral("input.dat.000009")};
    split.stale = split.existing;
    boxes.boxes.clear();
    boxes.answers = {BoxAnswer::Cancel};
    PressSplit();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::ReplaceCancel);
}

TEST_F(SplitKeyboardTest, F1OpensTheManual) {
    int opened = 0;
    SetManualOpener([&](QWidget* owner) {
        ++opened;
        EXPECT_EQ(owner, window.get());
    });
    QTest::keyClick(Field(InputField), Qt::Key_F1);
    SetManualOpener({});
    EXPECT_EQ(opened, 1);
}

// A long split that ends while the window is not active tells the desktop; one the user
// watched, or a short one, does not.
TEST(JobNotice, OnlyALongJobEndingUnseenIsAnnounced) {
    struct Case {
        long long ms;
        bool active;
        bool notice;
    };
    const Case cases[] = {{10000, false, true}, {9999, false, false}, {60000, true, false}, {0, true, false}};
    for (const Case& c : cases) EXPECT_EQ(WorthANotice(c.ms, c.active), c.notice) << c.ms << " " << c.active;
}

TEST_F(SplitKeyboardTest, ALongSplitEndingUnseenTellsTheDesktop) {
    QStringList notices;
    SetJobNoticeHandler([&](QWidget*, const QString& title, const QString& text) { notices << title + ": " + text; });
    window->Split()->ChooseInput(Input());
    window->Split()->SetLongJobHead(60000);
    QApplication::setActiveWindow(nullptr);
    PressSplit();
    SetJobNoticeHandler({});
    ASSERT_EQ(split.runs, 1);
    EXPECT_EQ(notices, QStringList{"Split finished: input.dat"});
}

}  // namespace
}  // namespace qtxfs::ui::test
