#pragma once
// F1: the program's manual page, shown in a plain viewer of its own. The page is rendered as
// text by man(1), which a stock desktop has; a roff file is nothing a browser or file viewer
// opens, and a terminal emulator to run man in has no name every desktop shares.
#include <functional>

class QWidget;

namespace qtxfs::ui {

// Opens the viewer over owner; says so in a box when the manual page cannot be read.
void OpenManual(QWidget* owner);

using ManualOpener = std::function<void(QWidget* owner)>;
// Replaces the viewer (tests); an empty opener restores it.
void SetManualOpener(ManualOpener opener);

}  // namespace qtxfs::ui
