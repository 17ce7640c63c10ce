// The configuration at start and exit over the real settings store: what the window changes
// reaches the file saved at exit, and failures tell the user.
#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "config/configuration_lock.h"
#include "config/settings.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/configuration_steps.h"
#include "ui/app/main_window.h"
#include "ui/app/main_window_controls.h"
#include "ui/app/settings_store_port.h"
#include "ui/pages/split_page.h"

namespace qtxfs::ui::test {
namespace {

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// port is constructed from settings, so settings has to stay declared before it.
class ConfigurationTest : public ::testing::Test {
protected:
    qtxfs::test::TempDir tmp;
    Settings settings;
    SettingsStorePort port{settings};
    FakeSplitPort split;
    FakeMergePort merge;
    BoxRecorder boxes;
};

TEST_F(ConfigurationTest, WindowChangesReachTheFileSavedAtExit) {
    // The directory "cfg" does not exist yet, so saving has to create it as well as the file.
    const QString path = Q(tmp / "cfg" / "qtxfilesplitter.cfg");
    // The first start has no file yet: not an error.
    EXPECT_TRUE(LoadAtStart(port, path));
    EXPECT_TRUE(boxes.boxes.empty());
    qtxfs::test::WriteFile(tmp / "in.dat", "abc");
    {
        // The inner block destroys the window before SaveAtExit runs, in the order of a real exit.
        MainWindow window(split, merge, port, path);
        Find<QAction>(window.WindowMenu(), MainWindowControl::AlwaysOnTopItem)->trigger();
        window.Split()->ChooseInput(Q(tmp / "in.dat"));
        window.Split()->SetOutputDirectory(Q(tmp.Path()));
    }  // closed without Save Configuration: the paths are remembered all the same
    EXPECT_TRUE(SaveAtExit(port, path));

    // A second Settings object loads the file, so the checks see what was written and not what the
    // first one still holds in memory.
    Settings reread;
    ASSERT_TRUE(reread.LoadConfiguration(std::filesystem::path(path.toStdString())));
    EXPECT_TRUE(reread.WindowAlwaysOnTop());
    EXPECT_EQ(QString::fromStdU16String(std::u16string(reread.LastAccessSplitFilename())), Q(tmp / "in.dat"));
    EXPECT_EQ(QString::fromStdU16String(std::u16string(reread.LastAccessSplitDirectory())), Q(tmp.Path()));

    {
        MainWindow window(split, merge, port, path);
        window.Split()->ChooseInput(Q(tmp / "in.dat"));
        // No SaveAtExit follows this window: the button has to save and report it by itself.
        Find<QPushButton>(&window, MainWindowControl::SaveConfigurationButton)->click();
    }
    EXPECT_TRUE(boxes.Saw("Information", "Configuration has been saved successfully."));
    ASSERT_TRUE(reread.LoadConfiguration(std::filesystem::path(path.toStdString())));
    EXPECT_EQ(QString::fromStdU16String(std::u16string(reread.LastAccessSplitFilename())), Q(tmp / "in.dat"));
}

// A file that is there but cannot be read is not a first start.
TEST_F(ConfigurationTest, AnUnreadableFileIsReportedAtStart) {
    qtxfs::test::WriteFile(tmp / "broken.cfg", "not XML at all");
    // The two names fail differently: broken.cfg can be read but is not XML, while folder.cfg is a
    // directory and has no content to read. The user sees the same message for both.
    std::filesystem::create_directory(tmp / "folder.cfg");
    for (const auto& name : {"broken.cfg", "folder.cfg"}) {
        // Without this, the box shown for broken.cfg would also satisfy the check for folder.cfg.
        boxes.boxes.clear();
        EXPECT_FALSE(LoadAtStart(port, Q(tmp / name))) << name;
        EXPECT_TRUE(boxes.Saw("Error", "Failed to load configuration file.")) << name;
    }
}

TEST_F(ConfigurationTest, AFailedSaveShowsBothBoxes) {
    // A regular file in the place of a parent directory makes the path fail with ENOTDIR, number
    // 20 on Linux. Unlike permission bits, this also stops a test run as root.
    qtxfs::test::WriteFile(tmp / "blocker", "a file where a directory should be");
    EXPECT_FALSE(SaveAtExit(port, Q(tmp / "blocker" / "qtxfilesplitter.cfg")));
    // Has to be an ASSERT, since the lines below index both boxes. The first gives the general
    // failure, the second the system's reason and the path.
    ASSERT_EQ(boxes.Captions(), (QStringList{"Error", "Error"}));
    EXPECT_EQ(boxes.boxes[0].text, "Failed to save configuration.");
    EXPECT_TRUE(boxes.boxes[1].text.startsWith("ERROR: (20) Not a directory (")) << boxes.boxes[1].text.toStdString();
    EXPECT_TRUE(boxes.boxes[1].text.contains(Q(tmp / "blocker" / "qtxfilesplitter.cfg")))
        << boxes.boxes[1].text.toStdString();
}

TEST_F(ConfigurationTest, TheProgramSavesOnlyUnderTheConfigurationLock) {
    const auto path = tmp / "qtxfilesplitter.cfg";
    EXPECT_TRUE(SaveAtExit(port, Q(path)));
    EXPECT_TRUE(std::filesystem::exists(ConfigurationLock::LockPathFor(path)));

    // A lock file that cannot be locked stops the save, and the box says why.
    std::filesystem::remove(ConfigurationLock::LockPathFor(path));
    std::filesystem::create_directory(ConfigurationLock::LockPathFor(path));
    // Makes the settings in memory differ from the saved file. The file still says false at the
    // end, which shows that the refused save did not replace its contents.
    settings.SetWindowAlwaysOnTop(true);
    EXPECT_FALSE(SaveAtExit(port, Q(path)));
    ASSERT_EQ(boxes.Captions(), (QStringList{"Error", "Error"}));
    EXPECT_TRUE(boxes.boxes[1].text.contains("locking")) << boxes.boxes[1].text.toStdString();
    Settings reread;
    ASSERT_TRUE(reread.LoadConfiguration(path));
    EXPECT_FALSE(reread.WindowAlwaysOnTop());
}

}  // namespace
}  // namespace qtxfs::ui::test
