#include "ui/app/configuration_steps.h"

#include <QFileInfo>

#include "ui/common/message_box.h"
#include "ui/pages/settings_port.h"

namespace qtxfs::ui {

bool LoadAtStart(SettingsPort& settings, const QString& path) {
    // No file yet is a first start, not a failure: the defaults hold and the exit saves them.
    // A file that exists but cannot be read is still reported.
    // The load runs all the same: it ties the password key to the configuration's folder.
    const bool present = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    if (settings.Load(path) || !present) return true;
    ShowBox(nullptr, QStringLiteral("Error"), QStringLiteral("Failed to load configuration file."), BoxIcon::Error);
    // Values the program refused are named, and the file is kept for the user to correct.
    if (!settings.MaySaveAtExit())
        ShowBox(nullptr, QStringLiteral("Error"),
                settings.LastErrorText() +
                    QStringLiteral("\n\nThe program leaves the file as it is until you save the configuration. "
                                   "Until then, archives, e-mails and uploads that depend on these settings are "
                                   "not made."),
                BoxIcon::Error);
    return false;
}

bool SaveAtExit(SettingsPort& settings, const QString& path) {
    if (!settings.MaySaveAtExit()) return true;
    if (settings.Save(path)) return true;
    ShowBox(nullptr, QStringLiteral("Error"), QStringLiteral("Failed to save configuration."), BoxIcon::Error);
    ShowBox(nullptr, QStringLiteral("Error"), settings.LastErrorText(), BoxIcon::Error);
    return false;
}

}  // namespace qtxfs::ui
