#include "ui/common/message_box.h"

#include <QMessageBox>
#include <QPushButton>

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

}  // namespace

BoxAnswer ShowBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon, BoxButtons buttons) {
    // Boxes carry servers' replies and file names: control characters become visible escapes.
    const BoxRequest request{DisplaySafeText(caption, LineBreaks::Escape), DisplaySafeText(text), icon, buttons};
    if (Handler()) return Handler()(owner, request);
    QMessageBox box(ToQt(icon), request.caption, request.text,
                    buttons == BoxButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No)
                    : buttons == BoxButtons::Ok  ? QMessageBox::Ok
                                                 : QMessageBox::Cancel,
                    owner);
    // Replace removes files: Cancel stays the default, so Enter alone never does it.
    QPushButton* replace = nullptr;
    if (buttons == BoxButtons::ReplaceCancel) {
        replace = box.addButton(QString::fromUtf8("Replace"), QMessageBox::DestructiveRole);
        box.setDefaultButton(QMessageBox::Cancel);
    }
    // Always plain: a reply that looks like markup must not be drawn as markup (or fetch images).
    box.setTextFormat(Qt::PlainText);
    if (!ProgramIcon().isNull()) box.setWindowIcon(ProgramIcon());
    const int answer = box.exec();
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    if (buttons == BoxButtons::ReplaceCancel)
        return box.clickedButton() == replace ? BoxAnswer::Replace : BoxAnswer::Cancel;
    return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

void SetBoxHandler(BoxHandler handler) { Handler() = std::move(handler); }

}  // namespace qtxfs::ui
