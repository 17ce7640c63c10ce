#pragma once
// The control numbers of the main window (dialog 5000) and its window menu.
namespace qtxfs::ui {

enum class MainWindowControl : int {
    Window = 5000,
    Banner = 5001,
    Tabs = 5002,
    SaveConfigurationButton = 5003,
    CloseButton = 5004,
    WindowMenuButton = 5005,  // opens the window menu on the banner
    // Window menu items
    AboutItem = 4200,
    StatisticsItem = 4201,
    AlwaysOnTopItem = 4202,
};

}  // namespace qtxfs::ui
