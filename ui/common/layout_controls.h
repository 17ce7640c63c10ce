#pragma once
// The controls of a window built on Qt layouts: each is named by its control number (tests and
// the accessibility tree find it by that) and carries the look and keyboard behaviour every
// window shares. None has a place of its own: the window's layout gives it one.
#include <QString>

#include "ui/common/control_id.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qtxfs::ui {

// One line of plain text; a label that may need two lines wraps.
QLabel* MakeLabel(QWidget* parent, ControlId id, const QString& text, bool wrap = false);
// A heading (ApplyHeadingLook).
QLabel* MakeHeading(QWidget* parent, ControlId id, const QString& text);
QLineEdit* MakeField(QWidget* parent, ControlId id);
// A field that shows a result: selectable and copyable with the mouse, but not a tab stop.
QLineEdit* MakeReadOnlyField(QWidget* parent, ControlId id);
void MakeReadOnly(QLineEdit* field);
// A push button that Enter and Return press when it has the focus, in dialogs and pages alike.
QPushButton* MakeButton(QWidget* parent, ControlId id, const QString& text);
QGroupBox* MakeGroup(QWidget* parent, ControlId id, const QString& title);
// A horizontal rule under a heading.
QFrame* MakeRule(QWidget* parent, ControlId id);

}  // namespace qtxfs::ui
