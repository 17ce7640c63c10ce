#pragma once
// Loading the configuration at start and saving it at exit, each with its boxes on failure.
#include <QString>

namespace qtxfs::ui {

class SettingsPort;

// False after telling the user; the program goes on with the settings as they are.
bool LoadAtStart(SettingsPort& settings, const QString& path);
// False after telling the user (the failure, then the store's own reason).
bool SaveAtExit(SettingsPort& settings, const QString& path);

}  // namespace qtxfs::ui
