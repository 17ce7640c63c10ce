#include "ui/dialogs/artwork.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// The resources live in this static library and must be registered outside any namespace.
static void RegisterDialogResources() { Q_INIT_RESOURCE(dialogs); }

namespace qtxfs::ui {

namespace {

QImage Render(const QString& resource, const QSize& size) {
    static const bool registered = (RegisterDialogResources(), true);
    (void)registered;
    QSvgRenderer renderer(resource);
    if (!renderer.isValid()) return {};
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}

}  // namespace

QPixmap SplashPicture() {
    QImage image = Render(QStringLiteral(":/qtxfs/dialogs/splash.svg"), kSplashPictureSize);
    if (image.isNull()) return {};
    // A colour key is all or nothing, so settle the soft edges: mostly covered pixels become
    // opaque, the rest the key colour. No drawn pixel may carry the key colour by accident.
    const QRgb key = kSplashKeyColour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) < 128) {
                line[x] = key;
            } else {
                QRgb opaque = qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
                if ((opaque & 0xFFFFFF) == (key & 0xFFFFFF)) opaque = qRgb(129, 128, 128);
                line[x] = opaque;
            }
        }
    }
    return QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB32));
}

QPixmap AboutBanner(const QSize& size) {
    const QImage image = Render(QStringLiteral(":/qtxfs/dialogs/about_banner.svg"), size);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

}  // namespace qtxfs::ui
