/*
 * Gives windows and labels their shared look and places windows on the screen. Colours and fonts
 * are worked out from the current palette and application font at each call, so a label styled
 * earlier needs another call after a theme change. The one state kept is the program icon, which
 * has to be set before ApplyDialogLook for a window to receive it.
 */
#include "ui/common/dialog_look.h"

#include <QFontMetrics>
#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace qtxfs::ui {

namespace {

// A static inside the function is built on first use, so no QIcon is created before main starts.
QIcon& StoredIcon() {
    static QIcon icon;
    return icon;
}

bool DarkWindow(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

}  // namespace

QFont DialogFont() { return QApplication::font(); }

QFont HeadingFont() {
    QFont font = QApplication::font();
    // Qt answers -1 for the point size of a font set in pixels, so that case scales the pixel
    // size: 10 points become 12, and 16 pixels become 19. Multiplying before dividing matters, as
    // 6 / 5 alone is 1 in whole numbers.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    else
        font.setPixelSize(font.pixelSize() * 6 / 5);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor HeadingColour(const QPalette& palette) {
    return DarkWindow(palette) ? QColor(138, 180, 248) : QColor(0, 57, 154);
}

QColor WarningColour(const QPalette& palette) {
    return DarkWindow(palette) ? QColor(255, 128, 128) : QColor(168, 0, 0);
}

QIcon ProgramIcon() { return StoredIcon(); }
void SetProgramIcon(const QIcon& icon) { StoredIcon() = icon; }

void ApplyDialogLook(QWidget* dialog) {
    if (!StoredIcon().isNull()) dialog->setWindowIcon(StoredIcon());
}

void ApplyHeadingLook(QLabel* label) {
    label->setFont(HeadingFont());
    // Works on a copy with one role changed, so the label's other colours stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, HeadingColour(palette));
    label->setPalette(palette);
}

void ApplyWarningLook(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, WarningColour(palette));
    label->setPalette(palette);
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.left() + area.width() / 2 - size.width() / 2, area.top() + area.height() / 2 - size.height() / 2);
}

// With 1000 x 700 available and a title bar of 40, the room is 980 x 660. A wanted 1200 x 500 with
// a minimum of 1100 x 600 is first cut to 980 x 500, then raised to 980 x 600, the minimum itself
// having been cut to the room.
QSize FittedSize(QSize wanted, QSize minimum, const QRect& available, int titleBar) {
    // Room for the window manager's frame and title bar, which the window's own size leaves out.
    const QSize room(std::max(1, available.width() - titleBar / 2), std::max(1, available.height() - titleBar));
    return wanted.boundedTo(room).expandedTo(minimum.boundedTo(room));
}

void FitOnScreen(QWidget* window) {
    // A size the window chose for itself (or was given back from the last session) stays;
    // otherwise its layout's natural size.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // An estimate, two text lines high, because the real frame is not known before the window is
    // shown.
    const int titleBar = QFontMetrics(window->font()).height() * 2;
    // A widget without a layout may answer an invalid size here, which the isEmpty test below
    // leaves out.
    const QSize minimum = window->minimumSizeHint();
    const QSize fitted = FittedSize(window->size(), minimum, area, titleBar);
    // A layout minimum larger than the screen would keep the window off it.
    if (!minimum.boundedTo(fitted).isEmpty() && minimum != minimum.boundedTo(fitted))
        window->setMinimumSize(minimum.boundedTo(fitted));
    // Comes after the minimum is lowered, since Qt does not resize a window below its minimum.
    window->resize(fitted);
    const QSize outer(fitted.width() + titleBar / 4, fitted.height() + titleBar);
    // The max keeps the top left corner inside the area even when the estimated outer size exceeds
    // it.
    window->move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                 area.top() + std::max(0, (area.height() - outer.height()) / 2));
}

}  // namespace qtxfs::ui
