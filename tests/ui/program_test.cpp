// The whole program's binding: the window over the real jobs, settings and dialogs.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "config/settings.h"
#include "platform/text_conversion.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/configuration_steps.h"
#include "ui/app/main_window.h"
#include "ui/app/main_window_controls.h"
#include "ui/app/program_binding.h"
#include "ui/pages/options_page_controls.h"

namespace qtxfs::ui::test {
namespace {

TEST(ProgramTest, AnOptionChangedWithoutLeavingItsTabReachesTheFileSavedAtExit) {
    BoxRecorder boxes;
    ProgramBinding binding;
    // A file of this test's own: ctest runs the tests of this suite at once.
    const qtxfs::test::TempDir home;
    const QString path = QString::fromStdString((home / "qtxfilesplitter.cfg").string());
    {
        MainWindow window(binding.Split(), binding.Merge(), binding.Settings(), path, binding.Hooks());
        Find<QTabWidget>(&window, MainWindowControl::Tabs)->setCurrentIndex(2);
        ASSERT_NE(window.Options(), nullptr);
        auto* server = Find<QLineEdit>(window.Options(), OptionsPageControl::SmtpServerField);
        ASSERT_NE(server, nullptr);
        server->setText(QStringLiteral("smtp.example.net"));
    }
    ASSERT_TRUE(SaveAtExit(binding.Settings(), path));
    Settings reread;
    ASSERT_TRUE(reread.LoadConfiguration(std::filesystem::path(path.toStdString())));
    EXPECT_EQ(std::u16string(reread.SmtpServer()), u"smtp.example.net");
}

// A value outside its key's table is named at start, and the program keeps its hands off the
// file: the exit writes nothing, until the user corrects the setting and saves on purpose.
TEST(ProgramTest, ARefusedValueIsNamedAtStartAndTheFileStaysUntilSavedOnPurpose) {
    BoxRecorder boxes;
    ProgramBinding binding;
    const qtxfs::test::TempDir home;
    const std::filesystem::path file = home / "qtxfilesplitter.cfg";
    const QString path = QString::fromStdString(file.string());
    const std::string bytes = "<r><SMTP_SECURITY>7</SMTP_SECURITY><SMTP_SERVER>smtp.example.net</SMTP_SERVER></r>";
    qtxfs::test::WriteFile(file, bytes);

    EXPECT_FALSE(LoadAtStart(binding.Settings(), path));
    ASSERT_EQ(boxes.Captions(), (QStringList{"Error", "Error"}));
    EXPECT_EQ(boxes.boxes[0].text, "Failed to load configuration file.");
    EXPECT_TRUE(boxes.boxes[1].text.contains("SMTP_SECURITY has the value 7, which is not one of 0 (none)"))
        << boxes.boxes[1].text.toStdString();
    EXPECT_TRUE(boxes.boxes[1].text.contains(path)) << boxes.boxes[1].text.toStdString();
    {
        MainWindow window(binding.Split(), binding.Merge(), binding.Settings(), path, binding.Hooks());
        Find<QTabWidget>(&window, MainWindowControl::Tabs)->setCurrentIndex(2);
        ASSERT_NE(window.Options(), nullptr);
        // The rest of the file did load.
        EXPECT_EQ(Find<QLineEdit>(window.Options(), OptionsPageControl::SmtpServerField)->text(), "smtp.example.net");
        Find<QLineEdit>(window.Options(), OptionsPageControl::SmtpServerField)->setText("other.example.net");
    }
    EXPECT_TRUE(SaveAtExit(binding.Settings(), path));
    EXPECT_EQ(qtxfs::test::ReadFile(file), bytes);

    {
        MainWindow window(binding.Split(), binding.Merge(), binding.Settings(), path, binding.Hooks());
        Find<QTabWidget>(&window, MainWindowControl::Tabs)->setCurrentIndex(2);
        Find<QComboBox>(window.Options(), OptionsPageControl::SmtpSecurityList)->setCurrentIndex(1);
        Find<QPushButton>(&window, MainWindowControl::SaveConfigurationButton)->click();
    }
    EXPECT_TRUE(boxes.Saw("Information", "Configuration has been saved successfully."));
    Settings reread;
    ASSERT_TRUE(reread.LoadConfiguration(file)) << ToUtf8(reread.LastErrorText());
    EXPECT_EQ(reread.SmtpSecurity(), SmtpSecurity::StartTls);
    EXPECT_EQ(std::u16string(reread.SmtpServer()), u"other.example.net");
    // Once saved on purpose, the exit saves again.
    binding.Settings().SetWindowAlwaysOnTop(true);
    ASSERT_TRUE(SaveAtExit(binding.Settings(), path));
    ASSERT_TRUE(reread.LoadConfiguration(file));
    EXPECT_TRUE(reread.WindowAlwaysOnTop());
}

}  // namespace
}  // namespace qtxfs::ui::test
