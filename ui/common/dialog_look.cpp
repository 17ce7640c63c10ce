#include "ui/common/dialog_look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace qtxfs::ui {

namespace {

QString DialogFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* name : {"MS Shell Dlg", "Microsoft Sans Serif", "Tahoma", "DejaVu Sans", "Liberation Sans"}) {
            if (families.contains(QString::fromLatin1(name))) return QString::fromLatin1(name);
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QIcon& StoredIcon() {
    static QIcon icon;
    return icon;
}

}  // namespace

QFont DialogFont() {
    QFont font(DialogFamily());
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont HeadingFont() {
    QFont font(DialogFamily());
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QIcon ProgramIcon() { return StoredIcon(); }
void SetProgramIcon(const QIcon& icon) { StoredIcon() = icon; }

void ApplyDialogLook(QWidget* dialog) {
    dialog->setFont(DialogFont());
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
    if (!StoredIcon().isNull()) dialog->setWindowIcon(StoredIcon());
}

void ApplyHeadingLook(QLabel* label, const QColor& colour) {
    label->setFont(HeadingFont());
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.left() + area.width() / 2 - size.width() / 2, area.top() + area.height() / 2 - size.height() / 2);
}

}  // namespace qtxfs::ui
