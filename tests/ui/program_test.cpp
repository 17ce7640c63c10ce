// The whole program's binding: the window over the real jobs, settings and dialogs.
#include <gtest/gtest.h>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>

#include "config/settings.h"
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
    const QString path = binding.ConfigurationPath();  // under the tests' private configuration home
    QFile::remove(path);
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
    QFile::remove(path);
}

}  // namespace
}  // namespace qtxfs::ui::test
