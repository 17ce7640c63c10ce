/*
 * Puts a dialog's controls at fixed pixel rectangles worked out from dialog units. Methods that
 * create a control make it a child of parent_ and pass it to PlaceWidget, which sets its object
 * name and scaled geometry; some then adjust the result to the real text or line height. The scale
 * is read from the parent's font once, in the constructor, so a font set later does not change it.
 */
#include "ui/common/dialog_template.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "ui/common/dialog_look.h"
#include "ui/common/layout_controls.h"
#include "ui/common/window_drag.h"

namespace qtxfs::ui {

void FitLabelWidth(QLabel* label) {
    // Our fonts run wider than the one the layout was drawn for; a one-line label grows to the
    // right rather than cut its text (labels draw no background, so nothing is hidden).
    if (label->wordWrap()) return;
    // Two pixels of slack. A label 100 wide with text 118 wide grows to 120; one 150 wide stays,
    // as this never shrinks a label.
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    if (needed > label->width()) label->resize(needed, label->height());
}

// With a heading at y 10 and a font 16 high the limit is 27: a rule at 24 moves to 27, one at 30
// stays. Both positions must be relative to the same parent.
void PlaceRuleUnder(QFrame* rule, const QLabel* heading) {
    const int textBottom = heading->y() + heading->fontMetrics().height() + 1;
    if (rule->y() < textBottom) rule->move(rule->x(), textBottom);
}

DialogTemplate::DialogTemplate(QWidget* parent) : parent_(parent), units_(parent->font()) {}

void DialogTemplate::SetClientSize(int width, int height) { parent_->setFixedSize(units_.Size(width, height)); }

void DialogTemplate::PlaceWidget(QWidget* widget, ControlId id, int x, int y, int width, int height) {
    // Qt hides a widget when it is reparented, so one that is already a child of the dialog is
    // left alone.
    if (widget->parent() != parent_) widget->setParent(parent_);
    widget->setObjectName(id.Name());
    widget->setGeometry(units_.Rect(x, y, width, height));
}

QLabel* DialogTemplate::Label(ControlId id, const QString& text, int x, int y, int width, int height) {
    auto* label = new QLabel(text, parent_);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The height is in dialog units, 8 to a character height, so the test holds for any font. It
    // must precede FitLabelWidth, which skips wrapping labels.
    label->setWordWrap(height >= 16);  // room for two lines
    PlaceWidget(label, id, x, y, width, height);
    FitLabelWidth(label);
    return label;
}

QLabel* DialogTemplate::Heading(ControlId id, const QString& text, int x, int y, int width, int height) {
    QLabel* label = Label(id, text, x, y, width, height);
    ApplyHeadingLook(label);
    // Label measured the text before the heading look was applied; if the look changes the font,
    // the needed width changes too.
    FitLabelWidth(label);
    return label;
}

QLineEdit* DialogTemplate::Field(ControlId id, int x, int y, int width, int height) {
    auto* field = new QLineEdit(parent_);
    PlaceWidget(field, id, x, y, width, height);
    return field;
}

QLineEdit* DialogTemplate::ReadOnlyField(ControlId id, int x, int y, int width, int height) {
    QLineEdit* field = Field(id, x, y, width, height);
    MakeReadOnly(field);
    return field;
}

QPushButton* DialogTemplate::Button(ControlId id, const QString& text, int x, int y, int width, int height) {
    QPushButton* button = MakeButton(parent_, id, text);
    PlaceWidget(button, id, x, y, width, height);
    return button;
}

QFrame* DialogTemplate::Rule(ControlId id, int x, int y, int width, int height) {
    auto* rule = new QFrame(parent_);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    // A rule of one dialog unit is thinner than a pixel row of the line; give it two rows.
    PlaceWidget(rule, id, x, y, width, height);
    if (rule->height() < 2) rule->resize(rule->width(), 2);
    return rule;
}

QGroupBox* DialogTemplate::Group(ControlId id, const QString& title, int x, int y, int width, int height) {
    auto* group = new QGroupBox(title, parent_);
    PlaceWidget(group, id, x, y, width, height);
    // Controls placed within the group are its siblings, not its children; at the bottom of the
    // stack it cannot cover them.
    group->lower();
    return group;
}

DraggableDialog::DraggableDialog(QWidget* parent) : QDialog(parent) {
    WindowDrag::Install(this, DragFrom::BareBackground);
}

void ApplyButtonFaceBackground(QWidget* dialog) {
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    dialog->setPalette(palette);
}

}  // namespace qtxfs::ui
