// The Options page over real Settings and their configuration file.
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "config/settings.h"
#include "dialog_test_support.h"
#include "settings_fixture.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/settings_dialogs.h"

namespace qtxfs::ui::test {
namespace {

using OptionsSettingsTest = SettingsFixture;

TEST_F(OptionsSettingsTest, OptionsRoundTripThroughTheConfigurationFile) {
    {
        SettingsOptionsPage page(settings);
        EXPECT_EQ(Control<QSpinBox>(&page, 6206)->value(), 25);
        EXPECT_EQ(Control<QComboBox>(&page, 6207)->currentIndex(), 0);
        EXPECT_EQ(Control<QSlider>(&page, 6208)->value(), 5);
        EXPECT_EQ(Control<QComboBox>(&page, 6211)->currentIndex(), 2);
        Control<QLineEdit>(&page, 6204)->setText("127.0.0.1");
        Control<QSpinBox>(&page, 6206)->setValue(2525);
        Control<QComboBox>(&page, 6207)->setCurrentIndex(1);
        Control<QSlider>(&page, 6208)->setValue(0);
        Control<QComboBox>(&page, 6211)->setCurrentIndex(1);
        SetFileDialogHandler([&](QWidget*, const FileDialogRequest&) {
            return QStringList{QString::fromStdString(dir.Path().string())};
        });
        Control<QPushButton>(&page, 6210)->click();
        // Destroyed without a tab change: the page stores on its way out.
    }
    ASSERT_TRUE(settings.SaveConfiguration(config));

    Settings restarted;
    ASSERT_TRUE(restarted.LoadConfiguration(config));
    SettingsOptionsPage page(restarted);
    EXPECT_EQ(FieldText(&page, 6204), "127.0.0.1");
    EXPECT_EQ(Control<QSpinBox>(&page, 6206)->value(), 2525);
    EXPECT_EQ(Control<QComboBox>(&page, 6207)->currentText(), "7-ZIP");
    EXPECT_EQ(Control<QSlider>(&page, 6208)->value(), 0);
    EXPECT_EQ(FieldText(&page, 6209), QString::fromStdString(dir.Path().string()));
    EXPECT_EQ(Control<QComboBox>(&page, 6211)->currentText(), "New Line (\\n)");
}

}  // namespace
}  // namespace qtxfs::ui::test
