// qtxfilesplitter: the desktop program. Loads the configuration, runs the main window, saves the
// configuration on the way out.
#include <QApplication>
#include <QIcon>

#include "ui/app/configuration_steps.h"
#include "ui/app/main_window.h"
#include "ui/app/program_binding.h"
#include "ui/common/dialog_look.h"

int main(int argc, char* argv[]) {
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
    LoadAtStart(binding.Settings(), configurationPath);
    binding.ShowSplash();
    {
        MainWindow window(binding.Split(), binding.Merge(), binding.Settings(), configurationPath, binding.Hooks());
        window.show();
        QApplication::exec();
    }  // the pages go with the window, the Options page handing its fields to the settings
    SaveAtExit(binding.Settings(), configurationPath);
    return 0;
}
