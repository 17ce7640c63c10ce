#include "ui/common/layout_controls.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/common/dialog_look.h"

namespace qtxfs::ui {

namespace {

template <typename W>
W* Named(W* widget, ControlId id) {
    widget->setObjectName(id.Name());
    return widget;
}

}  // namespace

QLabel* MakeLabel(QWidget* parent, ControlId id, const QString& text, bool wrap) {
    auto* label = Named(new QLabel(text, parent), id);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

QLabel* MakeHeading(QWidget* parent, ControlId id, const QString& text) {
    QLabel* label = MakeLabel(parent, id, text);
    ApplyHeadingLook(label);
    return label;
}

QLineEdit* MakeField(QWidget* parent, ControlId id) { return Named(new QLineEdit(parent), id); }

void MakeReadOnly(QLineEdit* field) {
    field->setReadOnly(true);
    // Reached with the mouse to select and copy; Tab passes it by.
    field->setFocusPolicy(Qt::ClickFocus);
}

QLineEdit* MakeReadOnlyField(QWidget* parent, ControlId id) {
    QLineEdit* field = MakeField(parent, id);
    MakeReadOnly(field);
    return field;
}

QPushButton* MakeButton(QWidget* parent, ControlId id, const QString& text) {
    auto* button = Named(new QPushButton(text, parent), id);
    // Outside a dialog a push button takes only Space; auto-default makes Enter press the
    // focused button everywhere (in a dialog the focused button also becomes the default one).
    button->setAutoDefault(true);
    return button;
}

QGroupBox* MakeGroup(QWidget* parent, ControlId id, const QString& title) {
    return Named(new QGroupBox(title, parent), id);
}

QFrame* MakeRule(QWidget* parent, ControlId id) {
    auto* rule = Named(new QFrame(parent), id);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

}  // namespace qtxfs::ui
