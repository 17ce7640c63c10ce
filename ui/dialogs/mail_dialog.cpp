#include "ui/dialogs/mail_dialog.h"

#include <Qsci/qsciscintilla.h>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

#include "ui/common/dialog_look.h"
#include "ui/common/message_box.h"
#include "ui/dialogs/contents_editor.h"
#include "ui/dialogs/mail_dialog_controls.h"

namespace qtxfs::ui {

namespace {

// The editor's place is given in pixels of a 96-dpi screen whose dialog font measures 6 x 13
// (the base the layout was drawn for). Taking it back to dialog units keeps it lined up with the
// other controls whatever our font measures.
QRect EditorRect(const DialogUnits& units) {
    const auto dluX = [](int px) { return static_cast<int>(std::lround(px * 4.0 / 6.0)); };
    const auto dluY = [](int px) { return static_cast<int>(std::lround(px * 8.0 / 13.0)); };
    return units.Rect(dluX(13), dluY(113), dluX(468), dluY(181));
}

}  // namespace

MailDialog::MailDialog(MailAccess& access, QWidget* parent) : DraggableDialog(parent), access_(access) {
    setObjectName(ControlId(MailDialogControl::Dialog).Name());
    setWindowTitle(QStringLiteral("Send Email"));
    ApplyDialogLook(this);

    using enum MailDialogControl;
    DialogTemplate t(this);
    t.SetClientSize(341, 211);
    t.Group(Group, QStringLiteral("Send Sub-Files via Email"), 1, 1, 339, 208);
    t.Heading(SenderHeading, QStringLiteral("Sender:"), 9, 17, 52, 9);
    sender_ = t.Field(SenderField, 64, 15, 259, 12);
    t.Heading(RecipientsHeading, QStringLiteral("Recipients:"), 9, 30, 52, 9);
    recipients_ = t.Field(RecipientsField, 64, 28, 259, 12);
    t.Heading(SubjectHeading, QStringLiteral("Subject:"), 9, 43, 52, 9);
    subject_ = t.Field(SubjectField, 64, 41, 259, 12);
    t.Heading(ContentsHeading, QStringLiteral("Contents:"), 9, 61, 89, 9);
    t.Rule(ContentsRule, 10, 57, 313, 1);
    html_ = t.Place(new QCheckBox(QStringLiteral("&HTML Format."), this), HtmlCheck, 260, 59, 63, 10);
    editor_ = CreateContentsEditor(this, EditorRect(t.Units()));
    t.Rule(BottomRule, 9, 183, 313, 1);
    QPushButton* close = t.Button(CloseButton, QStringLiteral("&Close"), 271, 190, 45, 14);
    connect(close, &QPushButton::clicked, this, &MailDialog::CloseWhenStored);

    // Tab order as the template lists the controls, the editor after the check box.
    setTabOrder(sender_, recipients_);
    setTabOrder(recipients_, subject_);
    setTabOrder(subject_, html_);
    setTabOrder(html_, editor_);
    setTabOrder(editor_, close);

    CentreOnScreen(this);
    FillMailDialog();
}

void MailDialog::FillMailDialog() {
    const MailValues values = access_.Load();
    sender_->setText(values.sender);
    recipients_->setText(values.recipients);
    subject_->setText(values.subject);
    if (editor_) SetContentsText(editor_, values.contents);
    html_->setChecked(values.html);
}

bool MailDialog::StoreMailDialog() {
    if (!access_.IsValidAddress(sender_->text())) {
        ShowBox(this, QStringLiteral("Error"), QStringLiteral("Invalid sender email address."), BoxIcon::Error);
        sender_->setFocus();
        return false;
    }
    if (!access_.IsValidAddressList(recipients_->text())) {
        ShowBox(this, QStringLiteral("Error"), QStringLiteral("Invalid recipient email address(es)."), BoxIcon::Error);
        recipients_->setFocus();
        return false;
    }
    MailValues values = access_.Load();  // keeps the body as it was should there be no editor
    values.sender = sender_->text();
    values.recipients = recipients_->text();
    values.subject = subject_->text();
    if (editor_) values.contents = ContentsText(editor_);
    values.html = html_->isChecked();
    access_.Store(values);
    return true;
}

void MailDialog::CloseWhenStored() {
    if (StoreMailDialog()) accept();
}

void MailDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace qtxfs::ui
