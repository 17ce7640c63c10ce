#pragma once
// The look every window shares: the desktop's own font and palette (a user's theme and font size
// are kept), headings and warnings in colours that keep their contrast on light and dark
// palettes, the program icon, centred on the screen.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QRect>
#include <QSize>

class QWidget;
class QLabel;

namespace qtxfs::ui {

// The desktop's font (the application's), as the user set it.
QFont DialogFont();
// That font, semibold and a fifth larger.
QFont HeadingFont();
// A blue for headings that stands out from the palette's window colour: dark on a light
// window, light on a dark one.
QColor HeadingColour(const QPalette& palette);
// A red for warnings, chosen the same way.
QColor WarningColour(const QPalette& palette);
// The program icon (set by the program at start; empty in tests that never set it).
QIcon ProgramIcon();
void SetProgramIcon(const QIcon& icon);

// The program icon on a window; its font and palette stay the desktop's.
void ApplyDialogLook(QWidget* dialog);
// Heading font and colour (HeadingColour of the label's palette) on a label.
void ApplyHeadingLook(QLabel* label);
// Warning colour on a label that warns (a password about to travel in clear).
void ApplyWarningLook(QLabel* label);
// Centres a top-level window on its screen.
void CentreOnScreen(QWidget* window);
// The size a window of that size and minimum may take on a screen's available area, leaving
// room for a title bar of that height: never larger than the area.
QSize FittedSize(QSize wanted, QSize minimum, const QRect& available, int titleBar);
// Shrinks a top-level window to its screen's available area where it is larger (at 200 % on a
// small screen, say) and centres it there, so it opens wholly on screen.
void FitOnScreen(QWidget* window);

}  // namespace qtxfs::ui
