#include "ui/dialogs/ftp_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ui/common/dialog_look.h"
#include "ui/common/message_box.h"
#include "ui/dialogs/ftp_dialog_controls.h"
#include "ui/dialogs/password_cut_notice.h"

namespace qtxfs::ui {

namespace {
constexpr int kMaxTestText = 127;
}

FtpDialog::FtpDialog(FtpAccess& access, FtpConnectionTester& tester, QWidget* parent)
    : DraggableDialog(parent), access_(access), tester_(tester) {
    setObjectName(ControlId(FtpDialogControl::Dialog).Name());
    setWindowTitle(QStringLiteral("Transfer Sub-Files to Remote Server"));
    ApplyDialogLook(this);

    using enum FtpDialogControl;
    DialogTemplate t(this);
    t.SetClientSize(331, 109);
    t.Group(Group, QStringLiteral("Transfer Sub-Files to Remote Server"), 1, 1, 328, 106);
    t.Heading(ServerHeading, QStringLiteral("Remote Server IP/Name:"), 11, 14, 104, 10);
    server_ = t.Field(ServerField, 123, 12, 110, 12);
    t.Heading(PortHeading, QStringLiteral("FTP Service Port No.:"), 11, 28, 104, 10);
    // The edit and its up-down control are one spin box; its edit keeps the edit's number.
    port_ = t.Place(new QSpinBox(this), PortNumber, 123, 26, 54 + 12, 12);
    port_->setRange(1, 9999999);
    port_->setValue(21);
    if (auto* edit = port_->findChild<QLineEdit*>()) edit->setObjectName(ControlId(PortField).Name());
    t.Heading(LoginHeading, QStringLiteral("Server Login ID:"), 11, 46, 104, 10);
    login_ = t.Field(LoginField, 123, 44, 110, 12);
    QPushButton* test = t.Button(TestConnectionButton, QStringLiteral("&Test Connection "), 236, 44, 65, 14);
    t.Heading(PasswordHeading, QStringLiteral("Password:"), 11, 59, 104, 10);
    password_ = t.Field(PasswordField, 123, 57, 110, 12);
    password_->setEchoMode(QLineEdit::Password);
    t.Heading(RemotePathHeading, QStringLiteral("Remote Path/Directory:"), 11, 72, 104, 10);
    remotePath_ = t.Field(RemotePathField, 123, 70, 194, 12);
    t.Rule(Rule, 11, 86, 307, 1);
    QPushButton* close = t.Button(CloseButton, QStringLiteral("&Close"), 271, 90, 40, 14);

    setTabOrder(server_, port_);
    setTabOrder(port_, login_);
    setTabOrder(login_, password_);
    setTabOrder(password_, remotePath_);
    setTabOrder(remotePath_, test);
    setTabOrder(test, close);

    connect(test, &QPushButton::clicked, this, &FtpDialog::TestFtpConnection);
    connect(close, &QPushButton::clicked, this, [this] {
        StoreFtpDialog();
        accept();
    });
    CentreOnScreen(this);
    FillFtpDialog();
}

FtpDialog::~FtpDialog() {
    // The values reach the settings however the dialog ends.
    if (!stored_) StoreFtpDialog();
}

void FtpDialog::FillFtpDialog() {
    const FtpValues values = access_.Load();
    storedPassword_ = values.storedPassword;
    server_->setText(values.server);
    port_->setValue(values.port);
    login_->setText(values.login);
    password_->setText(values.storedPassword);
    remotePath_->setText(values.remotePath);
}

void FtpDialog::StoreFtpDialog() {
    stored_ = true;
    FtpValues values;
    values.server = server_->text();
    values.port = port_->value();
    values.login = login_->text();
    values.storedPassword = storedPassword_;
    values.remotePath = remotePath_->text();
    // The box shows the stored form; any other text is a password the user typed.
    std::optional<QString> typed;
    if (password_->text() != storedPassword_) typed = password_->text();
    // A typed password that cannot be protected must not vanish without a word.
    const QString error = access_.Store(values, typed);
    if (!error.isEmpty()) ShowBox(this, QStringLiteral("Error"), error, BoxIcon::Error);
    else if (typed) WarnWhenPasswordIsCut(this, *typed);
}

bool FtpDialog::TestFtpConnection() {
    const QString server = server_->text().left(kMaxTestText);
    const QString user = login_->text().left(kMaxTestText);
    QString password = password_->text().left(kMaxTestText);
    if (password == storedPassword_) password = access_.PlainPassword();

    const FtpTestOutcome outcome = tester_.Test(server, port_->value(), user, password);
    switch (outcome.result) {
        case FtpTestOutcome::Result::OpenFailed:
            ShowBox(this, QStringLiteral("Error"), QStringLiteral("Failed to initialize."), BoxIcon::Error);
            return false;
        case FtpTestOutcome::Result::Connected:
            ShowBox(this, QStringLiteral("Confirmation"), QStringLiteral("Connected to server seccessfully."),
                    BoxIcon::Information);
            return true;
        case FtpTestOutcome::Result::Failed:
            ShowBox(this, QStringLiteral("Error"), QStringLiteral("Failed to connect to server."), BoxIcon::Error);
            ShowBox(this, QStringLiteral("Error Message"), outcome.errorText, BoxIcon::Error);
            return false;
    }
    return false;
}

void FtpDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace qtxfs::ui
