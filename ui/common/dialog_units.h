#pragma once
// Dialog units: the layout measure of the dialog templates, a quarter of the average character
// width across and an eighth of the character height down, taken from the dialog's font.
#include <QFont>
#include <QRect>
#include <QSize>

namespace qtxfs::ui {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int dlu) const;
    int Y(int dlu) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    double baseX_;  // average character width in pixels
    double baseY_;  // character height in pixels
};

}  // namespace qtxfs::ui
