// The main window and split page on layouts: they grow with the window, take the desktop's
// font, fit a small screen at 200 %, and give every button its own mnemonic.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>

#include "tests/ui/ui_fakes.h"
#include "ui/app/main_window.h"
#include "ui/app/main_window_controls.h"
#include "ui/common/dialog_look.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"

namespace qtxfs::ui::test {
namespace {

class MainWindowLayoutTest : public ::testing::Test {
protected:
    void TearDown() override { QApplication::setFont(original); }
    std::unique_ptr<MainWindow> Open() {
        auto window = std::make_unique<MainWindow>(split, merge, settings, QStringLiteral("/dev/null"));
        window->SetClosingAnimation(false);
        return window;
    }
    const QFont original = QApplication::font();
    FakeSplitPort split;
    FakeMergePort merge;
    FakeSettings settings;
    BoxRecorder boxes;
};

TEST_F(MainWindowLayoutTest, TheWindowResizesAndTheSubFileListTakesTheRoom) {
    auto window = Open();
    window->show();
    EXPECT_LT(window->minimumSize().width(), window->maximumSize().width()) << "not a fixed size";
    auto* list = Find<QTreeWidget>(window->Split(), SplitPageControl::SubFileList);
    const QSize before = list->size();
    window->resize(window->size() + QSize(300, 200));
    QApplication::processEvents();
    EXPECT_GT(list->width(), before.width() + 50);
    EXPECT_GT(list->height(), before.height() + 100);
    // Smaller than the layouts allow is refused, so nothing overlaps (on a screen too small for
    // them, the screen's room is the limit).
    window->resize(100, 100);
    QApplication::processEvents();
    const QSize room = window->screen()->availableGeometry().size() - QSize(100, 100);
    EXPECT_GE(window->width(), std::min(window->minimumSizeHint().width(), room.width()));
    EXPECT_GE(window->height(), std::min(window->minimumSizeHint().height(), room.height()));
}

// A desktop font twice as large (what 200 % amounts to for the layouts) reaches the page's
// controls, and the window still fits a 1600 x 1000 screen with room for its title bar.
TEST_F(MainWindowLayoutTest, TheDesktopFontReachesThePagesAndTheWindowFitsAtDoubleSize) {
    QFont large = original;
    large.setPointSizeF(original.pointSizeF() * 2);
    QApplication::setFont(large);
    auto window = Open();
    for (SplitPageControl id : {SplitPageControl::SplitButton, SplitPageControl::InputField,
                                SplitPageControl::DigestInputCheck, SplitPageControl::IntroText})
        EXPECT_EQ(Find<QWidget>(window->Split(), id)->font().pointSizeF(), large.pointSizeF())
            << ControlId(id).Name().toStdString();
    const QSize minimum = window->minimumSizeHint();
    EXPECT_LE(minimum.width(), 1600);
    EXPECT_LE(minimum.height(), 1000 - 2 * QFontMetrics(large).height());
}

struct FitCase {
    const char* what;
    QSize wanted, minimum;
    QRect available;
    QSize fitted;
};

TEST(FittedSize, AWindowNeverOutgrowsTheScreen) {
    const FitCase cases[] = {
        {"fits as it is", {900, 600}, {500, 400}, {0, 0, 1600, 1000}, {900, 600}},
        {"the old 200 % window on a 1600 x 1000 screen", {1718, 1066}, {800, 700}, {0, 0, 1600, 1000}, {1580, 960}},
        {"a panel takes part of the screen", {1718, 1066}, {800, 700}, {0, 30, 1600, 970}, {1580, 930}},
        {"a minimum larger than the screen yields to it", {2000, 1200}, {1700, 1100}, {0, 0, 1600, 1000}, {1580, 960}},
    };
    for (const FitCase& c : cases) EXPECT_EQ(FittedSize(c.wanted, c.minimum, c.available, 40), c.fitted) << c.what;
}

TEST_F(MainWindowLayoutTest, TheWindowOpensWhollyOnItsScreen) {
    auto window = Open();
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window->geometry())) << "window " << window->width() << "x" << window->height();
}

// Every button, check box and radio button of the window with its split page has a mnemonic,
// and no letter serves two of them (the tabs' letters count too).
TEST_F(MainWindowLayoutTest, EveryButtonHasItsOwnMnemonic) {
    auto window = Open();
    QMap<QChar, QString> owners;
    auto claim = [&](const QString& text, const QString& who) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(at, 0) << who.toStdString() << " \"" << text.toStdString() << "\" has no mnemonic";
        ASSERT_LT(at + 1, text.size());
        const QChar letter = text.at(at + 1).toLower();
        EXPECT_FALSE(owners.contains(letter)) << "'" << QString(letter).toStdString() << "' of " << who.toStdString()
                                              << " is also " << owners.value(letter).toStdString();
        owners.insert(letter, who);
    };
    auto* tabs = Find<QTabWidget>(window.get(), MainWindowControl::Tabs);
    for (int i = 0; i < tabs->count(); ++i) claim(tabs->tabText(i), QStringLiteral("tab %1").arg(i));
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->objectName().isEmpty() || button->text().isEmpty()) continue;
        if (button->objectName() == ControlId(MainWindowControl::WindowMenuButton).Name()) continue;  // F10
        claim(button->text(), button->objectName());
    }
    EXPECT_GE(owners.size(), 25);
}

}  // namespace
}  // namespace qtxfs::ui::test
