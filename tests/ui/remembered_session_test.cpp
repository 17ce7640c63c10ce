// What the user left in the window comes back at the next start, through the configuration
// file written at exit: folders, size and unit, the split page's ticks, window size and page.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <filesystem>

#include "config/settings.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/configuration_steps.h"
#include "ui/app/main_window.h"
#include "ui/app/main_window_controls.h"
#include "ui/app/settings_store_port.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"

namespace qtxfs::ui::test {
namespace {

using enum SplitPageControl;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

class RememberedSessionTest : public ::testing::Test {
protected:
    // One run of the program: load, the window, save at exit.
    void Run(const std::function<void(MainWindow&)>& use) {
        // Each run gets new settings and a new port. What a later run shows can therefore have
        // come only through the file at path.
        Settings settings;
        SettingsStorePort port{settings};
        ASSERT_TRUE(LoadAtStart(port, path));
        {
            // The inner block destroys the window before the save, so that whatever it hands to
            // the port up to its end is in the file.
            MainWindow window(split, merge, port, path);
            window.SetClosingAnimation(false);
            use(window);
        }
        ASSERT_TRUE(SaveAtExit(port, path));
    }

    qtxfs::test::TempDir tmp;
    // The folder "cfg" does not exist at first, so the first load has to succeed without a file
    // and the first save has to create the folder. tmp must stay declared above, since this
    // initialiser uses it.
    QString path = Q(tmp / "cfg" / "qtxfilesplitter.cfg");
    FakeSplitPort split;
    FakeMergePort merge;
    BoxRecorder boxes;
};

TEST_F(RememberedSessionTest, TheNextStartShowsWhatTheLastOneLeft) {
    qtxfs::test::WriteFile(tmp / "in.dat", "abc");
    std::filesystem::create_directories(tmp / "out");
    // The digest file option is left out on purpose: it is checked the other way round, as the one
    // box that stays unticked.
    const SplitPageControl ticks[] = {OpenOutputCheck,     CompressCheck, DigestInputCheck,
                                      DigestSubFilesCheck, EmailCheck,    FtpCheck};
    Run([&](MainWindow& window) {
        window.Split()->ChooseInput(Q(tmp / "in.dat"));
        window.Split()->SetOutputDirectory(Q(tmp / "out"));
        Find<QSpinBox>(window.Split(), SizeNumber)->setValue(700);
        Find<QRadioButton>(window.Split(), MegabytesRadio)->click();
        for (SplitPageControl tick : ticks) Find<QCheckBox>(window.Split(), tick)->setChecked(true);
        // Comes after the loop, because ticking the sub-file digests ticks this option as well. In
        // the other order the untick would be lost.
        Find<QCheckBox>(window.Split(), WriteDigestFileCheck)->setChecked(false);
        // Relative to the current size, so the size differs from the default whatever that is.
        window.resize(window.size() + QSize(120, 80));
        Find<QTabWidget>(&window, MainWindowControl::Tabs)->setCurrentIndex(1);
    });
    QSize left;
    Run([&](MainWindow& window) {
        EXPECT_EQ(window.Split()->InputPath(), Q(tmp / "in.dat"));
        EXPECT_EQ(window.Split()->OutputDirectory(), Q(tmp / "out"));
        EXPECT_EQ(Find<QSpinBox>(window.Split(), SizeNumber)->value(), 700);
        EXPECT_TRUE(Find<QRadioButton>(window.Split(), MegabytesRadio)->isChecked());
        for (SplitPageControl tick : ticks)
            EXPECT_TRUE(Find<QCheckBox>(window.Split(), tick)->isChecked()) << ControlId(tick).Name().toStdString();
        EXPECT_FALSE(Find<QCheckBox>(window.Split(), WriteDigestFileCheck)->isChecked());
        EXPECT_EQ(Find<QTabWidget>(&window, MainWindowControl::Tabs)->currentIndex(), 1);
        // Taken during the second run and compared at the end with the size in the file.
        left = window.size();
        // Back to the defaults, as a first start has them, on the split page.
        Find<QTabWidget>(&window, MainWindowControl::Tabs)->setCurrentIndex(0);
        // Going back to the defaults shows that a save also replaces stored values with default
        // ones. If defaults were left unwritten, the old 700 and the ticks could survive in the
        // file.
        Find<QSpinBox>(window.Split(), SizeNumber)->setValue(500);
        Find<QRadioButton>(window.Split(), LinesRadio)->click();
        for (SplitPageControl tick : ticks) Find<QCheckBox>(window.Split(), tick)->setChecked(false);
    });
    // Reads the file without window or port, so the checks below see the stored values themselves.
    Settings reread;
    ASSERT_TRUE(reread.LoadConfiguration(std::filesystem::path(path.toStdString())));
    EXPECT_EQ(reread.SplitSize(), 500);
    // 2 is the stored number for the Lines unit.
    EXPECT_EQ(reread.SplitUnit(), 2);
    EXPECT_FALSE(reread.SplitFlag(SettingKey::SplitCompress));
    EXPECT_EQ(reread.WindowPage(), 0);
    EXPECT_EQ(QSize(reread.WindowWidth(), reread.WindowHeight()), left);
}

// A first start (no file) shows today's defaults: 500 KB, no ticks, the split page.
TEST_F(RememberedSessionTest, AFirstStartKeepsTheDefaults) {
    // The fixture is built anew for each test, so its temporary folder holds no configuration file
    // yet.
    Run([&](MainWindow& window) {
        EXPECT_EQ(Find<QSpinBox>(window.Split(), SizeNumber)->value(), 500);
        EXPECT_TRUE(Find<QRadioButton>(window.Split(), KilobytesRadio)->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(window.Split(), CompressCheck)->isChecked());
        EXPECT_EQ(Find<QTabWidget>(&window, MainWindowControl::Tabs)->currentIndex(), 0);
        EXPECT_TRUE(window.Split()->OutputDirectory().isEmpty());
    });
}

}  // namespace
}  // namespace qtxfs::ui::test
