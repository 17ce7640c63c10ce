/*
 * Turns dialog units into pixels, using two base sizes measured once from the given font.
 */
#include "ui/common/dialog_units.h"

#include <QFontMetricsF>
#include <cmath>

namespace qtxfs::ui {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetricsF metrics(font);
    // The classic average: the width of the 52 Latin letters, halved and rounded, over 26.
    const double letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounding before halving keeps half pixels: 390 / 26 = 15 gives 7.5.
    baseX_ = std::round(letters / 26.0) / 2.0;
    baseY_ = std::ceil(metrics.height());
    if (baseX_ <= 0) baseX_ = 6;
    if (baseY_ <= 0) baseY_ = 13;
}

int DialogUnits::X(int dlu) const { return static_cast<int>(std::lround(dlu * baseX_ / 4.0)); }
int DialogUnits::Y(int dlu) const { return static_cast<int>(std::lround(dlu * baseY_ / 8.0)); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    const int left = X(x), top = Y(y);
    // Both edges are rounded, then subtracted, so neighbours meet exactly. With baseX_ 7, units 1,
    // 2 and 3 fall at 2, 4 and 5: widths 2 and 1.
    return QRect(left, top, X(x + width) - left, Y(y + height) - top);
}

QSize DialogUnits::Size(int width, int height) const { return QSize(X(width), Y(height)); }

}  // namespace qtxfs::ui
