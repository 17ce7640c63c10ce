// The main window: tabs made on first use, the window menu, saving, the exit question, and the
// last input and directory restored at start.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/main_window.h"
#include "ui/app/main_window_controls.h"
#include "ui/pages/merge_page.h"
#include "ui/pages/options_page_controls.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"

namespace qtxfs::ui::test {
namespace {

using enum MainWindowControl;

// Runs a real MainWindow on fake split, merge and settings objects and checks both what the user
// sees and what reaches the fakes. Open() supplies hooks that put a plain line edit in place of
// the options page and only count calls for the About and statistics windows. The fakes belong to
// the fixture, so a second window opened in the same test starts from whatever the first one, or
// the test, left in the settings. Answers to message boxes are set before the action that raises
// the question.
class MainWindowTest : public ::testing::Test {
protected:
    // Reads the fixture's settings as they are at the call, so a test that checks restored state
    // must fill them first. The hooks capture the fixture, so the window must not outlive it; as a
    // local of the test it is destroyed earlier.
    std::unique_ptr<MainWindow> Open() {
        MainWindowHooks hooks;
        hooks.createOptionsPage = [](QWidget* parent) {
            auto* page = new QLineEdit(parent);
            // Controls are looked up by object name, so the line edit takes the name of the
            // options page's control id.
            page->setObjectName(ControlId(OptionsPageControl::Page).Name());
            return page;
        };
        // The cast holds only because createOptionsPage above returns a QLineEdit; change these
        // three hooks together.
        hooks.fillOptionsPage = [this](QWidget* page) { static_cast<QLineEdit*>(page)->setText(settings.option); };
        hooks.readOptionsPage = [this](QWidget* page) { settings.option = static_cast<QLineEdit*>(page)->text(); };
        hooks.showAbout = [this](QWidget*) { ++aboutShown; };
        hooks.showStatistics = [this](QWidget*) { ++statisticsShown; };
        auto window =
            std::make_unique<MainWindow>(split, merge, settings, QStringLiteral("/cfg/qtxfilesplitter.cfg"), hooks);
        // Tests read isVisible() straight after close(), so closing has to finish within that
        // call.
        window->SetClosingAnimation(false);
        return window;
    }
    // The actions are searched for under the window menu, not under the window itself.
    QAction* MenuItem(MainWindow& window, MainWindowControl id) { return Find<QAction>(window.WindowMenu(), id); }

    qtxfs::test::TempDir tmp;
    FakeSplitPort split;
    FakeMergePort merge;
    FakeSettings settings;
    // Records each message box in boxes and replies from answers, so no test waits for a user.
    BoxRecorder boxes;
    int aboutShown = 0, statisticsShown = 0;
};

// The split page exists from the start, while the merge and options pages stay null until their
// tab is first selected. Coming back to a tab must give the same pointer, since a page built anew
// would lose what the user had entered.
TEST_F(MainWindowTest, PagesAreMadeOnFirstUseAndKept) {
    auto window = Open();
    auto* tabs = Find<QTabWidget>(window.get(), Tabs);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "&Split File");
    EXPECT_EQ(tabs->tabText(1), "&Merge File");
    EXPECT_EQ(tabs->tabText(2), "&Options");
    EXPECT_NE(window->Split(), nullptr);
    EXPECT_EQ(window->Merge(), nullptr);
    EXPECT_EQ(window->Options(), nullptr);
    tabs->setCurrentIndex(1);
    MergePage* mergePage = window->Merge();
    ASSERT_NE(mergePage, nullptr);
    // A page is disabled while another tab is current, and has to be enabled again on return,
    // which the last check of this test covers for the merge page.
    EXPECT_FALSE(window->Split()->isEnabled());
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(window->Merge(), mergePage);
    EXPECT_TRUE(mergePage->isEnabled());
}

TEST_F(MainWindowTest, WindowMenuItemsInOrder) {
    auto window = Open();
    QStringList texts;
    // A separator has no text of its own, so it is written as "-" to make its place in the order
    // part of the comparison.
    for (QAction* a : window->WindowMenu()->actions()) texts.append(a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts,
              (QStringList{"-", "&Performance Statistics", "-", "&Always On Top", "-", "&About QTXFileSplitter ..."}));
    MenuItem(*window, AboutItem)->trigger();
    MenuItem(*window, StatisticsItem)->trigger();
    EXPECT_EQ(aboutShown, 1);
    EXPECT_EQ(statisticsShown, 1);
}

TEST_F(MainWindowTest, AlwaysOnTopFlipsAndIsStored) {
    auto window = Open();
    QAction* item = MenuItem(*window, AlwaysOnTopItem);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(window->AlwaysOnTop());
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(settings.alwaysOnTop);
    // The flag is checked on the window as well, because the tick and the stored setting could
    // both change without it.
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    item->trigger();
    EXPECT_FALSE(settings.alwaysOnTop);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);

    // Set by hand after the first window switched it off, so the tick in the second window can
    // only come from reading the settings at construction.
    settings.alwaysOnTop = true;
    auto second = Open();
    EXPECT_TRUE(MenuItem(*second, AlwaysOnTopItem)->isChecked());
}

// Nothing running: Close, Ctrl+Q and the title bar's close end the program without a question.
TEST_F(MainWindowTest, ExitWithoutAJobAsksNothing) {
    // Each way out closes its window, so the loop below opens a fresh one for every entry.
    const std::function<void(MainWindow&)> ways[] = {
        [](MainWindow& w) { Find<QPushButton>(&w, CloseButton)->click(); },
        [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier); },
        [](MainWindow& w) { w.close(); },
    };
    for (const auto& exit : ways) {
        auto window = Open();
        window->show();
        window->activateWindow();
        // Ctrl+Q needs a window that is on screen; the assertion ends the test if it does not
        // appear in time.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        exit(*window);
        // The unique_ptr still owns the closed window, so its visibility can be asked.
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(boxes.boxes.empty());
    }
    EXPECT_EQ(settings.saves, 0) << "the window saves nothing on its way out";
}

// While a split runs the window asks first; No keeps the job and the window.
TEST_F(MainWindowTest, ExitWhileAJobRunsAsksFirst) {
    auto window = Open();
    window->show();
    window->Split()->ChooseInput(QString::fromStdString((tmp / "in.dat").string()));
    qtxfs::test::WriteFile(tmp / "in.dat", std::string(1000, 'x'));
    window->Split()->ChooseInput(QString::fromStdString((tmp / "in.dat").string()));
    boxes.answers = {BoxAnswer::No};
    bool stillOpen = false;
    // The fake job runs this on a thread of its own. The blocking call hands the inner lambda to
    // the window's thread and waits for it, so stillOpen is set before the worker goes on. Run on
    // the window's own thread, the same call would deadlock.
    split.worker = [&](FakeSplitPort&, WorkerLink& link) {
        // The close arrives on the window's thread while the job's dialog is open.
        QMetaObject::invokeMethod(
            window.get(),
            [&] {
                // Returns only after the question has been answered, so the next line sees the
                // outcome of No.
                window->close();
                stillOpen = window->isVisible();
            },
            Qt::BlockingQueuedConnection);
        link.StopElapsedTimer();
    };
    // The click returns when the job's dialog has ended, which is why stillOpen can be read right
    // after it.
    Find<QPushButton>(window->Split(), SplitPageControl::SplitButton)->click();
    EXPECT_TRUE(stillOpen);
    // Guards the reads of boxes[0]. Only the first box matters here, so their number is not
    // checked.
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes[0].caption, "Question");
    EXPECT_EQ(boxes.boxes[0].text, "A job is running.\nAre you sure you want to exit?");
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, SaveConfigurationStoresPathsAndOptions) {
    qtxfs::test::WriteFile(tmp / "in.dat", "abc");
    auto window = Open();
    window->Split()->ChooseInput(QString::fromStdString((tmp / "in.dat").string()));
    window->Split()->SetOutputDirectory(QString::fromStdString(tmp.Path().string()));
    // Options() is null until this tab has been selected, so the switch must come before the cast
    // below.
    Find<QTabWidget>(window.get(), Tabs)->setCurrentIndex(2);
    static_cast<QLineEdit*>(window->Options())->setText("level 9");
    // The options tab is still current, so saving itself has to read the page through
    // readOptionsPage before it stores.
    Find<QPushButton>(window.get(), SaveConfigurationButton)->click();
    EXPECT_EQ(settings.saves, 1);
    EXPECT_EQ(settings.savedOption, "level 9");
    EXPECT_EQ(settings.lastFile, QString::fromStdString((tmp / "in.dat").string()));
    EXPECT_EQ(settings.lastDirectory, QString::fromStdString(tmp.Path().string()));
    EXPECT_TRUE(boxes.Saw("Information", "Configuration has been saved successfully."));

    // The same click now fails, and the error must carry both the fixed sentence and the reason.
    settings.saveWorks = false;
    Find<QPushButton>(window.get(), SaveConfigurationButton)->click();
    EXPECT_TRUE(boxes.Saw("Error", "Failed to save configuration."));
    EXPECT_TRUE(boxes.Saw("Error", "disk is full"));
}

// No tab change and no click on save follows the edit, so the window's destruction is the last
// chance to copy the text into the settings, which outlive it.
TEST_F(MainWindowTest, AnOptionChangedWithoutLeavingItsTabReachesTheSettingsAtExit) {
    auto window = Open();
    Find<QTabWidget>(window.get(), Tabs)->setCurrentIndex(2);
    static_cast<QLineEdit*>(window->Options())->setText("changed");
    window.reset();  // the program saves after the window has gone
    EXPECT_EQ(settings.option, "changed");
}

TEST_F(MainWindowTest, RestoresTheLastInputAndDirectoryOnlyWhenTheyExist) {
    qtxfs::test::WriteFile(tmp / "in.dat", std::string(1025, 'z'));
    settings.lastFile = QString::fromStdString((tmp / "in.dat").string());
    settings.lastDirectory = QString::fromStdString(tmp.Path().string());
    auto window = Open();
    EXPECT_EQ(Find<QLineEdit>(window->Split(), SplitPageControl::InputField)->text(), settings.lastFile);
    EXPECT_EQ(Find<QLineEdit>(window->Split(), SplitPageControl::OutputDirectoryField)->text(), settings.lastDirectory);
    // 1025 / 1024 = 1.0009765625, shown with four decimals as 1.0010; the byte count is large
    // enough to need the comma.
    EXPECT_EQ(Find<QLineEdit>(window->Split(), SplitPageControl::FileSizeField)->text(), "1,025 bytes (1.0010 KB)");

    // Neither path was ever created. The first window has already read its settings, so only the
    // second sees these.
    settings.lastFile = QString::fromStdString((tmp / "gone.dat").string());
    settings.lastDirectory = QString::fromStdString((tmp / "gone").string());
    auto second = Open();
    EXPECT_EQ(Find<QLineEdit>(second->Split(), SplitPageControl::InputField)->text(), QString());
    EXPECT_EQ(Find<QLineEdit>(second->Split(), SplitPageControl::OutputDirectoryField)->text(), QString());
    EXPECT_EQ(Find<QLineEdit>(second->Split(), SplitPageControl::FileSizeField)->text(), QString());
}

// The window menu from the keyboard: the button takes focus and opens on Enter, Return and
// Space; F10 opens it from anywhere in the window.
TEST_F(MainWindowTest, WindowMenuOpensFromTheKeyboard) {
    auto window = Open();
    window->show();
    auto* button = Find<QToolButton>(window.get(), WindowMenuButton);
    // A focus policy is a set of bits, so the test asks for the Tab bit and lets others be set.
    EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0);
    struct Press {
        QWidget* target;
        int key;
    };
    for (const Press press : {Press{button, Qt::Key_Return}, Press{button, Qt::Key_Enter}, Press{button, Qt::Key_Space},
                              Press{window->Split(), Qt::Key_F10}}) {
        bool shown = false;
        // The menu runs its own loop: look and close it from inside.
        QTimer::singleShot(0, window.get(), [&] {
            // This runs inside the menu's own loop. Without the close() that loop would not end,
            // and the key press below would never return.
            shown = window->WindowMenu()->isVisible();
            window->WindowMenu()->close();
        });
        QApplication::setActiveWindow(window.get());
        press.target->setFocus();
        if (press.key == Qt::Key_F10) {
            // The window's shortcut, as the shortcut map would fire it.
            bool found = false;
            for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
                if (shortcut->key() != QKeySequence(Qt::Key_F10)) continue;
                found = true;
                // This context makes F10 work whichever widget of the window has the focus.
                EXPECT_EQ(shortcut->context(), Qt::WindowShortcut);
                emit shortcut->activated();
            }
            EXPECT_TRUE(found);
        } else {
            QKeyEvent event(QEvent::KeyPress, press.key, Qt::NoModifier);
            QApplication::sendEvent(press.target, &event);
        }
        EXPECT_TRUE(shown) << press.key;
    }
}

// Every mnemonic (Alt+letter) on a page, together with the window's own tabs and buttons,
// belongs to one control only.
TEST_F(MainWindowTest, NoMnemonicIsOwnedTwiceOnAPage) {
    auto window = Open();
    auto* tabs = Find<QTabWidget>(window.get(), Tabs);
    // Finds the first '&' that marks a letter and returns that letter in lower case, so "&S" and
    // "&s" clash. "&&" is a literal ampersand and both characters are skipped: "A && &B" gives
    // 'b'. An '&' at the very end marks nothing.
    auto mnemonic = [](const QString& text) {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != u'&') continue;
            if (text[i + 1] == u'&') {
                ++i;
                continue;
            }
            return text[i + 1].toLower();
        }
        return QChar();
    };
    // Tab 2 is left out, as the options page is a bare line edit in this fixture.
    for (int index : {0, 1}) {
        tabs->setCurrentIndex(index);
        // Starts empty for each tab, because two pages may use the same letter as long as they are
        // not shown together.
        QMap<QChar, QString> seen;
        auto take = [&](const QString& text) {
            const QChar key = mnemonic(text);
            if (key.isNull()) return;
            EXPECT_FALSE(seen.contains(key)) << "Alt+" << QString(key).toStdString() << " on tab " << index << ": "
                                             << seen.value(key).toStdString() << " and " << text.toStdString();
            seen.insert(key, text);
        };
        for (int t = 0; t < tabs->count(); ++t) take(tabs->tabText(t));
        // Direct children only: a deeper search would also bring in the buttons of the pages,
        // including the one not shown.
        for (auto* button : window->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) take(button->text());
        for (auto* button : tabs->widget(index)->findChildren<QAbstractButton*>()) take(button->text());
        // A label's mnemonic moves the focus to its buddy, so a label without one owns no letter.
        for (auto* label : tabs->widget(index)->findChildren<QLabel*>())
            if (label->buddy()) take(label->text());
    }
}

TEST_F(MainWindowTest, AFileNamedAtStartIsTheSplitInput) {
    qtxfs::test::WriteFile(tmp / "start.dat", std::string(3000, 'a'));
    auto window = Open();
    // Leaves the split tab first, so that index 0 below proves StartWithInput switched back.
    Find<QTabWidget>(window.get(), Tabs)->setCurrentIndex(1);
    window->StartWithInput(QString::fromStdString((tmp / "start.dat").string()));
    EXPECT_EQ(Find<QTabWidget>(window.get(), Tabs)->currentIndex(), 0);
    EXPECT_EQ(window->Split()->InputPath(), QString::fromStdString((tmp / "start.dat").string()));
    EXPECT_EQ(split.input, window->Split()->InputPath());

    window->StartWithInput(QString::fromStdString((tmp / "missing.dat").string()));
    // The exact list also shows that the first, existing file raised no box; the missing one warns
    // and leaves the earlier input in place.
    EXPECT_EQ(boxes.Captions(), QStringList{"Warning"});
    EXPECT_EQ(window->Split()->InputPath(), QString::fromStdString((tmp / "start.dat").string()));
}

}  // namespace
}  // namespace qtxfs::ui::test
