#pragma once
// Binds the window to the program's one split job, merge job and settings, and to the dialogs.
// Until a module is part of the build its unbound stand-in takes its place.
#include "ui/app/main_window.h"
#include "ui/app/unbound_ports.h"

namespace qtxfs::ui {

class ProgramBinding {
public:
    SplitPort& Split() { return split_; }
    MergePort& Merge() { return merge_; }
    SettingsPort& Settings() { return settings_; }
    MainWindowHooks Hooks();
    // The splash screen, when the dialogs module provides it.
    void ShowSplash();

private:
    UnboundSplitPort split_;
    UnboundMergePort merge_;
    UnboundSettings settings_;
};

}  // namespace qtxfs::ui
