// The Options page over real Settings and their configuration file.
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "config/settings.h"
#include "dialog_test_support.h"
#include "settings_fixture.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/options_page_controls.h"
#include "ui/dialogs/settings_dialogs.h"

namespace qtxfs::ui::test {
namespace {

using OptionsSettingsTest = SettingsFixture;

TEST_F(OptionsSettingsTest, OptionsRoundTripThroughTheConfigurationFile) {
    using enum OptionsPageControl;
    {
        SettingsOptionsPage page(settings);
        EXPECT_EQ(Control<QSpinBox>(&page, SmtpPortNumber)->value(), 25);
        EXPECT_EQ(Control<QComboBox>(&page, FormatList)->currentIndex(), 0);
        EXPECT_EQ(Control<QSlider>(&page, RatioSlider)->value(), 5);
        EXPECT_EQ(Control<QComboBox>(&page, LineTerminatorList)->currentIndex(), 2);
        Control<QLineEdit>(&page, SmtpServerField)->setText("127.0.0.1");
        Control<QSpinBox>(&page, SmtpPortNumber)->setValue(2525);
        Control<QComboBox>(&page, FormatList)->setCurrentIndex(1);
        Control<QSlider>(&page, RatioSlider)->setValue(0);
        Control<QComboBox>(&page, LineTerminatorList)->setCurrentIndex(1);
        SetFileDialogHandler([&](QWidget*, const FileDialogRequest&) {
            return QStringList{QString::fromStdString(dir.Path().string())};
        });
        Control<QPushButton>(&page, BrowseTemporaryDirectoryButton)->click();
        // Destroyed without a tab change: the page stores on its way out.
    }
    ASSERT_TRUE(settings.SaveConfiguration(config));

    Settings restarted;
    ASSERT_TRUE(restarted.LoadConfiguration(config));
    SettingsOptionsPage page(restarted);
    EXPECT_EQ(FieldText(&page, SmtpServerField), "127.0.0.1");
    EXPECT_EQ(Control<QSpinBox>(&page, SmtpPortNumber)->value(), 2525);
    EXPECT_EQ(Control<QComboBox>(&page, FormatList)->currentText(), "7-ZIP");
    EXPECT_EQ(Control<QSlider>(&page, RatioSlider)->value(), 0);
    EXPECT_EQ(FieldText(&page, TemporaryDirectoryField), QString::fromStdString(dir.Path().string()));
    EXPECT_EQ(Control<QComboBox>(&page, LineTerminatorList)->currentText(), "New Line (\\n)");
}

}  // namespace
}  // namespace qtxfs::ui::test
