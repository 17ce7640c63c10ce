/*
 * Builds the form for delivery e-mails, fills it from MailAccess and writes it back when the
 * dialog closes. The constructor creates the controls, chains their tab order and only then loads
 * the values. The close button and reject both go through CloseWhenStored, which accepts the
 * dialog only after StoreMailDialog has checked the addresses and handed the values over. The
 * MailAccess is held by reference and must outlive the dialog.
 */
#include "ui/dialogs/mail_dialog.h"

#include <Qsci/qsciscintilla.h>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/dialog_look.h"
#include "ui/common/layout_controls.h"
#include "ui/common/message_box.h"
#include "ui/dialogs/contents_editor.h"
#include "ui/dialogs/mail_dialog_controls.h"

namespace qtxfs::ui {

MailDialog::MailDialog(MailAccess& access, QWidget* parent) : DraggableDialog(parent), access_(access) {
    setObjectName(ControlId(MailDialogControl::Dialog).Name());
    setWindowTitle(QStringLiteral("Send Email"));
    ApplyDialogLook(this);

    using enum MailDialogControl;
    auto* group = MakeGroup(this, Group, QStringLiteral("Send Sub-Files via Email"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(MakeHeading(group, SenderHeading, QStringLiteral("Sender:")), 0, 0);
    sender_ = MakeField(group, SenderField);
    grid->addWidget(sender_, 0, 1, 1, 2);
    grid->addWidget(MakeHeading(group, RecipientsHeading, QStringLiteral("Recipients:")), 1, 0);
    recipients_ = MakeField(group, RecipientsField);
    grid->addWidget(recipients_, 1, 1, 1, 2);
    grid->addWidget(MakeHeading(group, SubjectHeading, QStringLiteral("Subject:")), 2, 0);
    subject_ = MakeField(group, SubjectField);
    grid->addWidget(subject_, 2, 1, 1, 2);
    grid->addWidget(MakeRule(group, ContentsRule), 3, 0, 1, 3);
    grid->addWidget(MakeHeading(group, ContentsHeading, QStringLiteral("Contents:")), 4, 0);
    html_ = new QCheckBox(QStringLiteral("&HTML Format"), group);
    html_->setObjectName(ControlId(HtmlCheck).Name());
    grid->addWidget(html_, 4, 2, Qt::AlignRight);
    editor_ = CreateContentsEditor(group);
    // Roughly the first design's size at 100 %: a body of about 78 columns by 14 lines.
    const QFontMetrics metrics(font());
    // Sizes follow the font, so the editor grows with larger text. With characters 7 pixels wide
    // and 16 high, the minimum is 280 by 96 pixels.
    editor_->setMinimumSize(metrics.averageCharWidth() * 40, metrics.height() * 6);
    editor_->resize(metrics.averageCharWidth() * 78, metrics.height() * 14);
    grid->addWidget(editor_, 5, 0, 1, 3);
    // Row 5 holds the editor and column 1 the fields, so these take the extra room when the dialog
    // is enlarged.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(MakeRule(group, BottomRule), 6, 0, 1, 3);
    QPushButton* close = MakeButton(group, CloseButton, QStringLiteral("&Close"));
    grid->addWidget(close, 7, 2, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &MailDialog::CloseWhenStored);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(group);

    // Each call links one pair, and the second control of a call must be the first of the next, or
    // the chain breaks.
    setTabOrder(sender_, recipients_);
    setTabOrder(recipients_, subject_);
    setTabOrder(subject_, html_);
    setTabOrder(html_, editor_);
    setTabOrder(editor_, close);

    // Must come after the controls are made, since it writes into them.
    FillMailDialog();
    // Takes the larger of hint and font-based size for width and height separately, so a wide hint
    // does not lose the minimum height.
    resize(sizeHint().expandedTo(QSize(metrics.averageCharWidth() * 88, metrics.height() * 26)));
    FitOnScreen(this);
}

// Does not pass on to the base class, which would close the dialog even with an invalid address.
void MailDialog::reject() { CloseWhenStored(); }

void MailDialog::FillMailDialog() {
    const MailValues values = access_.Load();
    sender_->setText(values.sender);
    recipients_->setText(values.recipients);
    subject_->setText(values.subject);
    if (editor_) SetContentsText(editor_, values.contents);
    html_->setChecked(values.html);
}

// Both checks come before the load and the store, so a refused address leaves the stored values
// untouched. The sender is checked first, and its failure returns at once, so one attempt shows
// one box at most. The focus moves to the field that has to be corrected.
bool MailDialog::StoreMailDialog() {
    if (!access_.IsValidAddress(sender_->text())) {
        ShowBox(this, QStringLiteral("Invalid sender email address."), BoxIcon::Error);
        sender_->setFocus();
        return false;
    }
    if (!access_.IsValidAddressList(recipients_->text())) {
        ShowBox(this, QStringLiteral("Invalid recipient email address(es)."), BoxIcon::Error);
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

}  // namespace qtxfs::ui
