/*
 * Makes a dialog draggable by its bare background from construction on, and can give a window its
 * own button colour as background.
 */
#include "ui/common/draggable_dialog.h"

#include <QPalette>

#include "ui/common/window_drag.h"

namespace qtxfs::ui {

DraggableDialog::DraggableDialog(QWidget* parent) : QDialog(parent) {
    WindowDrag::Install(this, DragFrom::BareBackground);
}

void ApplyButtonFaceBackground(QWidget* dialog) {
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    dialog->setPalette(palette);
}

}  // namespace qtxfs::ui
