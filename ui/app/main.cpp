// qtxfilesplitter: the desktop program. Loads the configuration, runs the main window, saves the
// configuration on the way out.
#include <QApplication>
#include <QIcon>
#include <csignal>
#include <cstdio>

#include "ui/app/configuration_steps.h"
#include "ui/app/main_window.h"
#include "ui/app/program_arguments.h"
#include "ui/app/program_binding.h"
#include "ui/common/dialog_look.h"

int main(int argc, char* argv[]) {
    using namespace qtxfs::ui;
    // Help and version need no display.
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw.append(QString::fromLocal8Bit(argv[i]));
    switch (ParseProgramArguments(raw).action) {
        case ProgramArguments::Action::Help: std::fputs(ProgramUsage().toLocal8Bit().constData(), stdout); return 0;
        case ProgramArguments::Action::Version: std::printf("qtxfilesplitter %s\n", QTXFS_VERSION); return 0;
        default: break;
    }

    // A merge into a FIFO whose reader goes away must end with an error, not kill the program;
    // the same for a file past the size limit.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qtxfilesplitter"));
    // No display name: the toolkit would append it to every caption, cutting the boxes' own titles.
    QApplication::setDesktopFileName(QStringLiteral("qtxfilesplitter"));

    const ProgramArguments arguments = ParseProgramArguments(QApplication::arguments());
    switch (arguments.action) {
        case ProgramArguments::Action::Help:
        case ProgramArguments::Action::Version: return 0;
        case ProgramArguments::Action::Usage:
            std::fprintf(stderr, "qtxfilesplitter: %s\n%s", arguments.problem.toLocal8Bit().constData(),
                         ProgramUsage().toLocal8Bit().constData());
            return 2;
        case ProgramArguments::Action::Run: break;
    }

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
        if (!arguments.file.isEmpty()) window.StartWithInput(arguments.file);
        QApplication::exec();
    }  // the pages go with the window, the Options page handing its fields to the settings
    SaveAtExit(binding.Settings(), configurationPath);
    return 0;
}
