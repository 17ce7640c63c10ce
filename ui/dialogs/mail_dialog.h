#pragma once
// The Send Email dialog: sender, recipients, subject, body and HTML flag of delivery e-mails.
// It closes through "&Close", Escape or the title bar's close button alike, and only with a valid
// sender and recipients list: what it shows is stored as it closes.
#include <QString>

#include "ui/common/draggable_dialog.h"

class QCheckBox;
class QLineEdit;
class QsciScintilla;

namespace qtxfs::ui {

struct MailValues {
    QString sender;
    QString recipients;
    QString subject;
    QString contents;
    bool html = false;
};

class MailAccess {
public:
    virtual ~MailAccess() = default;
    virtual MailValues Load() const = 0;
    virtual void Store(const MailValues& values) = 0;
    virtual bool IsValidAddress(const QString& address) const = 0;
    // Comma-separated; empty is valid.
    virtual bool IsValidAddressList(const QString& list) const = 0;
};

class MailDialog : public DraggableDialog {
public:
    MailDialog(MailAccess& access, QWidget* parent = nullptr);

    void FillMailDialog();
    // Checks the addresses and stores; false (with its box shown) keeps the dialog open.
    bool StoreMailDialog();

    QsciScintilla* Editor() const { return editor_; }

    // Escape and the title bar's close button: stored and closed like "&Close".
    void reject() override;

private:
    void CloseWhenStored();

    MailAccess& access_;
    QLineEdit* sender_ = nullptr;
    QLineEdit* recipients_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QCheckBox* html_ = nullptr;
    QsciScintilla* editor_ = nullptr;
};

}  // namespace qtxfs::ui
