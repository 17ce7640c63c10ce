/*
 * Filters the events of one window and turns a left press on it into a move. The press is first
 * offered to the window system; only if that declines does the filter track the drag itself, from
 * press through moves to release.
 */
#include "ui/common/window_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace qtxfs::ui {

void WindowDrag::Install(QWidget* window, DragFrom from) { window->installEventFilter(new WindowDrag(window, from)); }

WindowDrag::WindowDrag(QWidget* window, DragFrom from) : QObject(window), window_(window), from_(from) {}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() != Qt::LeftButton) return false;
            if (from_ == DragFrom::BareBackground && window_->childAt(press->position().toPoint()) != nullptr)
                return false;
            press->accept();
            // The window manager moves the window where it can; elsewhere (no window system
            // support, offscreen) the window follows the mouse itself.
            if (window_->windowHandle() && window_->windowHandle()->startSystemMove()) return true;
            dragging_ = true;
            // Measured from the frame's corner because move() places the frame: a press at (500,
            // 300) on a frame at (480, 290) gives (20, 10), and moving to (510, 300) puts the
            // frame at (490, 290).
            grabOffset_ = press->globalPosition().toPoint() - window_->frameGeometry().topLeft();
            return true;
        }
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!dragging_ || !(move->buttons() & Qt::LeftButton)) return false;
            window_->move(move->globalPosition().toPoint() - grabOffset_);
            move->accept();
            return true;
        }
        case QEvent::MouseButtonRelease: dragging_ = false; return false;
        default: return false;
    }
}

}  // namespace qtxfs::ui
