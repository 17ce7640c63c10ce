#pragma once
// Checks that text stays readable under a dark desktop scheme: the text of each control, as
// painted, stands out from the background painted behind it.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPalette>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "tests/ui/dark_scheme.h"

namespace qtxfs::ui::test {

inline double Luminance(QRgb rgb) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

inline double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast between the commonest colour of the area (its background) and the pixel that
// differs from it most (the core of its text).
inline double TextContrast(const QImage& area) {
    QMap<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) ++counts[area.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) best = std::max(best, Contrast(background, it.key()));
    return best;
}

// The text-bearing controls of a window, each with the part of the image where its text is.
inline void ExpectReadable(QWidget* window, const char* what) {
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    int checked = 0;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // Disabled controls are dimmed by the desktop's own palette, on purpose.
        if (!child->isVisible() || !child->isEnabled()) continue;
        QString text;
        QRect textArea = child->rect();
        if (auto* label = qobject_cast<QLabel*>(child))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(child))
            text = button->text();
        else if (auto* field = qobject_cast<QLineEdit*>(child))
            text = field->text();
        else if (auto* group = qobject_cast<QGroupBox*>(child)) {
            text = group->title();
            textArea.setHeight(group->fontMetrics().height() + 2);
        }
        QWidget* origin = child;
        if (auto* tree = qobject_cast<QTreeWidget*>(child); tree != nullptr && tree->topLevelItemCount() > 0) {
            QTreeWidgetItem* item = tree->topLevelItem(0);
            text = item->text(0);
            textArea = tree->visualItemRect(item);
            origin = tree->viewport();
        }
        if (text.trimmed().isEmpty()) continue;
        const QRect area(origin->mapTo(window, textArea.topLeft()) * scale, textArea.size() * scale);
        const double contrast = TextContrast(image.copy(area));
        EXPECT_GE(contrast, 4.5) << what << ": " << child->objectName().toStdString() << " \""
                                 << text.left(40).toStdString() << "\"";
        ++checked;
    }
    EXPECT_GT(checked, 3) << what;
}

// The application palette of a dark scheme for the test's lifetime.
class DarkPaletteTest : public ::testing::Test {
protected:
    void SetUp() override { QApplication::setPalette(DarkScheme()); }
    void TearDown() override { QApplication::setPalette(QPalette()); }
};

}  // namespace qtxfs::ui::test
