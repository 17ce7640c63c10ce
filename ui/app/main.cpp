// qtxfilesplitter: the desktop program. Loads the configuration, runs the main window, saves the
// configuration on the way out.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>

#include "ui/app/main_window.h"
#include "ui/app/program_binding.h"
#include "ui/pages/settings_port.h"
#include "ui/common/dialog_look.h"
#include "ui/common/message_box.h"

int main(int argc, char* argv[]) {
    using namespace qtxfs;
    using namespace qtxfs::ui;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qtxfilesplitter"));
    QApplication::setApplicationDisplayName(QStringLiteral("QTX File Splitter & Merger"));
    QApplication::setDesktopFileName(QStringLiteral("qtxfilesplitter"));
    const QIcon icon(QStringLiteral(":/qtxfs/4001.svg"));
    SetProgramIcon(icon);
    QApplication::setWindowIcon(icon);

    ProgramBinding binding;
    const QString configurationPath = binding.ConfigurationPath();
    if (!binding.Settings().Load(configurationPath))
        ShowBox(nullptr, QStringLiteral("Error"), QStringLiteral("Failed to load configuration file."), BoxIcon::Error);
    binding.ShowSplash();

    {
        MainWindow window(binding.Split(), binding.Merge(), binding.Settings(), configurationPath, binding.Hooks());
        window.show();
        QApplication::exec();
    }  // the pages go with the window, the Options page handing its fields to the settings

    QDir().mkpath(QFileInfo(configurationPath).absolutePath());
    if (!binding.Settings().Save(configurationPath)) {
        ShowBox(nullptr, QStringLiteral("Error"), QStringLiteral("Failed to save configuration."), BoxIcon::Error);
        ShowBox(nullptr, QStringLiteral("Error"), binding.Settings().LastErrorText(), BoxIcon::Error);
    }
    return 0;
}
