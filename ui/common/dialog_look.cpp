#include "ui/common/dialog_look.h"

#include <QFontDatabase>
#include <QGroupBox>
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

QPalette DialogPalette() {
    // Every colour the dialogs paint with, so that a dark desktop scheme cannot put its light
    // text on the dialogs' white background. Selection colours stay the desktop's.
    QPalette palette = QGuiApplication::palette();
    const QColor black(Qt::black), white(Qt::white), face(240, 240, 240), grey(109, 109, 109);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? grey : black;
        palette.setColor(group, QPalette::Window, white);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, disabled ? face : white);
        palette.setColor(group, QPalette::AlternateBase, QColor(245, 245, 245));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, grey);
        palette.setColor(group, QPalette::Button, face);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, white);
        palette.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 220));
        palette.setColor(group, QPalette::ToolTipText, black);
        palette.setColor(group, QPalette::Light, white);
        palette.setColor(group, QPalette::Midlight, QColor(227, 227, 227));
        palette.setColor(group, QPalette::Mid, QColor(160, 160, 160));
        palette.setColor(group, QPalette::Dark, grey);
        palette.setColor(group, QPalette::Shadow, QColor(60, 60, 60));
        palette.setColor(group, QPalette::Link, QColor(0, 57, 154));
    }
    if (palette.color(QPalette::Active, QPalette::Highlight).lightnessF() > 0.7) {
        palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
        palette.setColor(QPalette::HighlightedText, white);
    }
    return palette;
}

void ApplyDialogLook(QWidget* dialog) {
    dialog->setFont(DialogFont());
    dialog->setPalette(DialogPalette());
    dialog->setAutoFillBackground(true);
    if (!StoredIcon().isNull()) dialog->setWindowIcon(StoredIcon());
}

void ApplyGroupLook(QGroupBox* group) {
    // On the box itself, not on the dialog: a style sheet on the dialog would hand its children
    // the desktop palette again.
    group->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid #a0a0a0; border-radius: 2px; margin-top: 0.5em; }"
                       "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
                       " padding: 0px 1px; color: black; background-color: white; }"));
}

void ApplyHeadingLook(QLabel* label, const QColor& colour) {
    label->setFont(HeadingFont());
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

void ApplyWarningLook(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(168, 0, 0));  // on the dialogs' white, as legible as black
    label->setPalette(palette);
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.left() + area.width() / 2 - size.width() / 2, area.top() + area.height() / 2 - size.height() / 2);
}

}  // namespace qtxfs::ui
