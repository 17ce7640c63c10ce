#pragma once
// The look every dialog shares: the dialog font, white background, the heading font and
// colour, the program icon, centred on the screen.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>

class QWidget;
class QGroupBox;
class QLabel;

namespace qtxfs::ui {

// "MS Shell Dlg" 8 where it exists, otherwise the system's sans-serif at the same size.
QFont DialogFont();
// "MS Shell Dlg" at a height of 12 pixels, semibold, with the same fallback.
QFont HeadingFont();
// The program icon (set by the program at start; empty in tests that never set it).
QIcon ProgramIcon();
void SetProgramIcon(const QIcon& icon);

// Black text on white for every colour a dialog paints with, whatever the desktop's scheme.
QPalette DialogPalette();
// That palette, the dialog font and the program icon.
void ApplyDialogLook(QWidget* dialog);
// The frame's top line through the middle of the title, as in the dialog templates, so that it
// runs above the first row of text inside rather than through it, at any scale.
void ApplyGroupLook(QGroupBox* group);
// Heading font on a label.
void ApplyHeadingLook(QLabel* label, const QColor& colour = QColor());
// Dark red text on a label that warns (a password about to travel in clear).
void ApplyWarningLook(QLabel* label);
// Centres a top-level window on its screen.
void CentreOnScreen(QWidget* window);

}  // namespace qtxfs::ui
