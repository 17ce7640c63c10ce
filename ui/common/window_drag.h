#pragma once
// Lets a press on a window's own surface move the window, as a press on its caption would.
#include <QObject>
#include <QPoint>

class QWidget;

namespace qtxfs::ui {

// Which presses start a drag. A press a control takes (button, field, list) never reaches the
// window; labels, group boxes and rules pass theirs on.
enum class DragFrom {
    AnySurface,      // every press that reaches the window, those passed on by labels included
    BareBackground,  // only a press with no control under it
};

class WindowDrag : public QObject {
public:
    // The window owns the filter.
    static void Install(QWidget* window, DragFrom from);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowDrag(QWidget* window, DragFrom from);

    QWidget* window_;
    DragFrom from_;
    bool dragging_ = false;
    QPoint grabOffset_;
};

}  // namespace qtxfs::ui
