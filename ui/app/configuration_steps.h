#pragma once
// Loading the configuration at start and saving it at exit, each with its boxes on failure.
#include <QString>

namespace qtxfs::ui {

class SettingsPort;

// False after telling the user; the program goes on with the settings as they are. Values the
// file holds outside their keys' tables are named in a second box.
bool LoadAtStart(SettingsPort& settings, const QString& path);
// False after telling the user (the failure, then the store's own reason). Writes nothing, and
// is content, while the file holds values the load refused and the user has not saved since.
bool SaveAtExit(SettingsPort& settings, const QString& path);

}  // namespace qtxfs::ui
