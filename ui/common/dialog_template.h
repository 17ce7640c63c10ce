#pragma once
// Places the controls of a dialog template: every control gets its number as objectName and
// its rectangle in dialog units of the dialog's font. Windows built on Qt layouts use
// layout_controls.h instead.
#include <QDialog>
#include <QString>

#include "ui/common/control_id.h"
#include "ui/common/dialog_units.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qtxfs::ui {

class DialogTemplate {
public:
    // The parent must already carry its font (ApplyDialogLook).
    explicit DialogTemplate(QWidget* parent);

    const DialogUnits& Units() const { return units_; }
    // Client size of the dialog in dialog units.
    void SetClientSize(int width, int height);

    QLabel* Label(ControlId id, const QString& text, int x, int y, int width, int height);
    QLabel* Heading(ControlId id, const QString& text, int x, int y, int width, int height);
    // Read-only single-line field that scrolls horizontally (MakeReadOnly).
    QLineEdit* ReadOnlyField(ControlId id, int x, int y, int width, int height);
    QLineEdit* Field(ControlId id, int x, int y, int width, int height);
    QPushButton* Button(ControlId id, const QString& text, int x, int y, int width, int height);
    QFrame* Rule(ControlId id, int x, int y, int width, int height);
    QGroupBox* Group(ControlId id, const QString& title, int x, int y, int width, int height);
    // Any other widget, named and placed.
    template <typename W>
    W* Place(W* widget, ControlId id, int x, int y, int width, int height) {
        PlaceWidget(widget, id, x, y, width, height);
        return widget;
    }

private:
    void PlaceWidget(QWidget* widget, ControlId id, int x, int y, int width, int height);

    QWidget* parent_;
    DialogUnits units_;
};

// Widens a one-line label to its text.
void FitLabelWidth(QLabel* label);
// Moves a rule line down until it no longer crosses the heading above it.
void PlaceRuleUnder(QFrame* rule, const QLabel* heading);

// A modal dialog whose background drags the window like a caption would.
class DraggableDialog : public QDialog {
public:
    explicit DraggableDialog(QWidget* parent = nullptr);
};

// Button-face background with white read-only fields, as the list dialogs are drawn.
void ApplyButtonFaceBackground(QWidget* dialog);

}  // namespace qtxfs::ui
