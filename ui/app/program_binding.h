#pragma once
// The program's one split job, merge job and settings, bound to the ports the window uses, and
// the hooks that open the dialogs.
#include <QString>
#include <memory>

#include "ui/app/main_window.h"

namespace qtxfs::ui {

class ProgramBinding {
public:
    ProgramBinding();
    ~ProgramBinding();

    SplitPort& Split();
    MergePort& Merge();
    SettingsPort& Settings();
    MainWindowHooks Hooks();
    QString ConfigurationPath() const;
    // The splash screen.
    void ShowSplash();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace qtxfs::ui
