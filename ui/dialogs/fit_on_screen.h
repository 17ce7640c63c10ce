#pragma once
// Opens a layout-built window at its natural size, made smaller where that would not fit the
// screen's free area (a 200 % desktop on a small screen), and centred in that area, so the title
// bar and the buttons are always in reach.
class QWidget;

namespace qtxfs::ui {

void FitOnScreen(QWidget* window);

}  // namespace qtxfs::ui
