/*
 * Shows a picture in a frameless window on top of the others and takes it away after a set time.
 * CSplash owns the window: Show replaces an earlier one, and Hide or the destructor deletes it.
 * ShowSplashScreen keeps a splash on the stack while a local event loop runs, so returning is what
 * closes the picture.
 */
#include "ui/dialogs/splash.h"

#include <QBitmap>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "ui/dialogs/artwork.h"

namespace GraphicUserInterface {

CSplash::CSplash(const QPixmap& picture, const QColor& transparentColour)
    : transparentColour_(transparentColour), picture_(picture) {
    // A picture that could not be loaded leaves both sizes 0, and Show then puts up nothing.
    if (picture_.isNull()) return;
    width_ = picture_.width();
    height_ = picture_.height();
}

CSplash::~CSplash() { Hide(); }

void CSplash::Show() {
    Hide();
    if (picture_.isNull()) return;
    auto window = std::make_unique<QLabel>();
    window->setObjectName(QStringLiteral("SPLASH"));
    window->setWindowTitle(QStringLiteral("Banner"));
    window->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    window->setCursor(Qt::WaitCursor);
    window->setPixmap(picture_);
    window->setFixedSize(width_, height_);
    if (transparentColour_.isValid())
        window->setMask(picture_.createMaskFromColor(transparentColour_, Qt::MaskInColor));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out task bars. A 400 pixel wide picture in an area 1920 wide
        // starts 760 from its left edge.
        const QRect area = screen->availableGeometry();
        window->move(area.left() + (area.width() - width_) / 2, area.top() + (area.height() - height_) / 2);
    }
    window->show();
    // Paints at once instead of waiting for an event loop to deliver the paint event.
    window->repaint();
    window_ = std::move(window);
}

void CSplash::Hide() { window_.reset(); }

}  // namespace GraphicUserInterface

namespace qtxfs::ui {

void ShowSplashScreen(int milliseconds) {
    GraphicUserInterface::CSplash splash(SplashPicture(), kSplashKeyColour);
    splash.Show();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace qtxfs::ui
