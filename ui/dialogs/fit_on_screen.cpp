#include "ui/dialogs/fit_on_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace qtxfs::ui {

void FitOnScreen(QWidget* window) {
    // A size the window chose for itself (its first design's) stays; else its natural size.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame the window manager adds is not known before the window is shown: leave room for
    // a title bar and borders.
    constexpr int kFrameAllowance = 48;
    const QSize room(std::max(1, area.width() - kFrameAllowance), std::max(1, area.height() - kFrameAllowance));
    const QSize size = window->size().boundedTo(room);
    window->resize(size);
    window->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

}  // namespace qtxfs::ui
