#include "ui/app/configuration_steps.h"

#include "ui/common/message_box.h"
#include "ui/pages/settings_port.h"

namespace qtxfs::ui {

bool LoadAtStart(SettingsPort& settings, const QString& path) {
    if (settings.Load(path)) return true;
    ShowBox(nullptr, QStringLiteral("Error"), QStringLiteral("Failed to load configuration file."), BoxIcon::Error);
    return false;
}

bool SaveAtExit(SettingsPort& settings, const QString& path) {
    if (settings.Save(path)) return true;
    ShowBox(nullptr, QStringLiteral("Error"), QStringLiteral("Failed to save configuration."), BoxIcon::Error);
    ShowBox(nullptr, QStringLiteral("Error"), settings.LastErrorText(), BoxIcon::Error);
    return false;
}

}  // namespace qtxfs::ui
