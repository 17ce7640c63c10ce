// Under a dark desktop scheme every page and dialog stays readable: the text of each control,
// as painted, stands out from the background painted behind it.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <QMap>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "tests/ui/ui_fakes.h"
#include "ui/app/main_window.h"
#include "ui/app/main_window_controls.h"
#include "ui/app/program_binding.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"
#include "ui/progress/progress_dialog.h"

namespace qtxfs::ui::test {
namespace {

QPalette DarkScheme() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(35, 35, 35));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(25, 25, 25));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(45, 45, 45));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Light, QColor(70, 70, 70));
    dark.setColor(QPalette::Mid, QColor(50, 50, 50));
    dark.setColor(QPalette::Dark, QColor(20, 20, 20));
    return dark;
}

double Luminance(QRgb rgb) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast between the commonest colour of the area (its background) and the pixel that
// differs from it most (the core of its text).
double TextContrast(const QImage& area) {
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
void ExpectReadable(QWidget* window, const char* what) {
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    int checked = 0;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        QString text;
        QRect textArea = child->rect();
        if (auto* label = qobject_cast<QLabel*>(child)) text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(child)) text = button->text();
        else if (auto* field = qobject_cast<QLineEdit*>(child)) text = field->text();
        else if (auto* group = qobject_cast<QGroupBox*>(child)) {
            text = group->title();
            textArea.setHeight(group->fontMetrics().height() + 2);
        }
        if (text.trimmed().isEmpty()) continue;
        const QRect area(child->mapTo(window, textArea.topLeft()) * scale, textArea.size() * scale);
        const double contrast = TextContrast(image.copy(area));
        EXPECT_GE(contrast, 4.5) << what << ": " << child->objectName().toStdString() << " \""
                                 << text.left(40).toStdString() << "\"";
        ++checked;
    }
    EXPECT_GT(checked, 3) << what;
}

class DarkPaletteTest : public ::testing::Test {
protected:
    void SetUp() override { QApplication::setPalette(DarkScheme()); }
    void TearDown() override { QApplication::setPalette(QPalette()); }
    FakeSplitPort split;
    FakeMergePort merge;
    FakeSettings settings;
    BoxRecorder boxes;
};

TEST_F(DarkPaletteTest, EveryPageKeepsItsTextReadable) {
    ProgramBinding binding;  // the real Options page
    MainWindow window(split, merge, settings, QStringLiteral("/dev/null"), binding.Hooks());
    window.SetClosingAnimation(false);
    window.show();
    Find<QLineEdit>(window.Split(), SplitPageControl::InputField)->setText(QStringLiteral("/data/input.dat"));
    auto* tabs = Find<QTabWidget>(&window, MainWindowControl::Tabs);
    const char* names[] = {"split page", "merge page", "options page"};
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        ExpectReadable(&window, names[index]);
    }
    window.hide();
}

TEST_F(DarkPaletteTest, AboutAndProgressDialogsKeepTheirTextReadable) {
    AboutDialog about;
    about.show();
    ExpectReadable(&about, "about box");
    ProgressDialog progress(nullptr, QStringLiteral("Splitting the input file ..."), [](WorkerLink&) {}, nullptr);
    progress.show();
    ExpectReadable(&progress, "progress dialog");
}

}  // namespace
}  // namespace qtxfs::ui::test
