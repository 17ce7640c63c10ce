#include "ui/common/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <algorithm>

#include "ui/common/dialog_look.h"
#include "ui/common/display_text.h"

namespace qtxfs::ui {

namespace {

BoxHandler& Handler() {
    static BoxHandler handler;
    return handler;
}

QMessageBox::Icon ToQt(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information: return QMessageBox::Information;
        case BoxIcon::Warning: return QMessageBox::Warning;
        case BoxIcon::Error: return QMessageBox::Critical;
        case BoxIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons StandardButtons(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Ok: return QMessageBox::Ok;
        case BoxButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case BoxButtons::ReplaceCancel:
        case BoxButtons::ReplaceCancelDontAsk: return QMessageBox::Cancel;
        case BoxButtons::SendAgainClose: return QMessageBox::Close;
        case BoxButtons::RepairFirstCancel: return QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Qt keeps details folded away behind a button, in a narrow field; a list the box is about is
// shown open, a line to a file, wide enough that most lines need no scrolling.
void ShowDetailsOpen(QMessageBox& box) {
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == QMessageBox::ActionRole) button->click();
    if (auto* details = box.findChild<QTextEdit*>()) {
        details->setLineWrapMode(QTextEdit::NoWrap);
        const QFontMetrics metrics(details->font());
        int width = metrics.averageCharWidth() * 90;
        // Never wider than the box may grow on a small screen: the field would be cut off.
        if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width() / 2);
        details->setMinimumSize(width, metrics.lineSpacing() * 8);
    }
}

}  // namespace

BoxAnswer ShowBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon, BoxButtons buttons,
                  const QString& details) {
    // Boxes carry servers' replies and file names: control characters become visible escapes.
    const BoxRequest request{DisplaySafeText(caption, LineBreaks::Escape), DisplaySafeText(text), icon, buttons,
                             DisplaySafeText(details)};
    if (Handler()) return Handler()(owner, request);
    QMessageBox box(ToQt(icon), request.caption, request.text, StandardButtons(buttons), owner);
    // Replace removes files: Cancel stays the default, so Enter alone never does it.
    QPushButton* extra = nullptr;
    if (buttons == BoxButtons::ReplaceCancel || buttons == BoxButtons::ReplaceCancelDontAsk) {
        extra = box.addButton(QString::fromUtf8("&Replace"), QMessageBox::DestructiveRole);
        box.setDefaultButton(QMessageBox::Cancel);
        if (buttons == BoxButtons::ReplaceCancelDontAsk)
            box.setCheckBox(new QCheckBox(QString::fromUtf8("&Don't ask again during this session")));
    } else if (buttons == BoxButtons::SendAgainClose) {
        extra = box.addButton(QString::fromUtf8("Send Again What Failed"), QMessageBox::AcceptRole);
        box.setDefaultButton(extra);
        box.setEscapeButton(QMessageBox::Close);
    } else if (buttons == BoxButtons::RepairFirstCancel) {
        extra = box.addButton(QString::fromUtf8("Repair First"), QMessageBox::AcceptRole);
        box.setDefaultButton(extra);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    // Always plain: a reply that looks like markup must not be drawn as markup (or fetch images).
    box.setTextFormat(Qt::PlainText);
    if (!request.details.isEmpty()) {
        box.setDetailedText(request.details);
        ShowDetailsOpen(box);
    }
    if (!ProgramIcon().isNull()) box.setWindowIcon(ProgramIcon());
    // The control the user was in gets the keyboard back when the box closes.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const int answer = box.exec();
    if (focused && focused->isVisible()) focused->setFocus(Qt::OtherFocusReason);
    switch (buttons) {
        case BoxButtons::Ok: return BoxAnswer::Ok;
        case BoxButtons::ReplaceCancel: return box.clickedButton() == extra ? BoxAnswer::Replace : BoxAnswer::Cancel;
        case BoxButtons::ReplaceCancelDontAsk:
            if (box.clickedButton() != extra) return BoxAnswer::Cancel;
            return box.checkBox()->isChecked() ? BoxAnswer::ReplaceDontAskAgain : BoxAnswer::Replace;
        case BoxButtons::SendAgainClose: return box.clickedButton() == extra ? BoxAnswer::SendAgain : BoxAnswer::Close;
        case BoxButtons::RepairFirstCancel:
            return box.clickedButton() == extra ? BoxAnswer::RepairFirst : BoxAnswer::Cancel;
        case BoxButtons::YesNo: break;
    }
    return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

QString BoxCaption(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information: return QStringLiteral("Information");
        case BoxIcon::Warning: return QStringLiteral("Warning");
        case BoxIcon::Error: return QStringLiteral("Error");
        case BoxIcon::Question: return QStringLiteral("Question");
    }
    return {};
}

BoxAnswer ShowBox(QWidget* owner, const QString& text, BoxIcon icon, BoxButtons buttons, const QString& details) {
    return ShowBox(owner, BoxCaption(icon), text, icon, buttons, details);
}

void SetBoxHandler(BoxHandler handler) { Handler() = std::move(handler); }

}  // namespace qtxfs::ui
