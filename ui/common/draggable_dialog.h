#pragma once
// A modal dialog whose bare background drags the window as its title bar would.
#include <QDialog>

class QWidget;

namespace qtxfs::ui {

class DraggableDialog : public QDialog {
public:
    explicit DraggableDialog(QWidget* parent = nullptr);
};

// The palette's button face as the window's background, as the list dialogs are drawn.
void ApplyButtonFaceBackground(QWidget* dialog);

}  // namespace qtxfs::ui
