#include "ui/dialogs/ftp_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>
#include <thread>

#include "delivery/ftp_security.h"
#include "platform/run_control.h"
#include "ui/common/dialog_look.h"
#include "ui/common/message_box.h"
#include "ui/dialogs/ftp_dialog_controls.h"

namespace qtxfs::ui {

namespace {
// In the order of the FTP_PROTOCOL numbers.
const std::array<const char*, kFtpProtocolCount> kProtocolNames{"FTP", "FTP over TLS", "FTP over TLS, implicit",
                                                                "SFTP"};

void Wipe(QString& text) {
    text.fill(QChar(u'\0'));
    text.clear();
}
}  // namespace

FtpDialog::FtpDialog(FtpAccess& access, FtpConnectionTester& tester, QWidget* parent)
    : DraggableDialog(parent), access_(access), tester_(tester) {
    setObjectName(ControlId(FtpDialogControl::Dialog).Name());
    setWindowTitle(QStringLiteral("Transfer Sub-Files to Remote Server"));
    ApplyDialogLook(this);

    using enum FtpDialogControl;
    DialogTemplate t(this);
    // The rows below the password sit one warning line lower than the first design had them.
    constexpr int kWarningRow = 11;
    t.SetClientSize(331, 123 + kWarningRow);
    t.Group(Group, QStringLiteral("Transfer Sub-Files to Remote Server"), 1, 1, 328, 120 + kWarningRow);
    t.Heading(ServerHeading, QStringLiteral("Remote Server IP/Name:"), 11, 14, 104, 10);
    server_ = t.Field(ServerField, 123, 12, 110, 12);
    t.Heading(PortHeading, QStringLiteral("FTP Service Port No.:"), 11, 28, 104, 10);
    // The edit and its up-down control are one spin box; its edit keeps the edit's number.
    port_ = t.Place(new QSpinBox(this), PortNumber, 123, 26, 54 + 12, 12);
    port_->setRange(1, 65535);
    port_->setValue(21);
    if (auto* edit = port_->findChild<QLineEdit*>()) edit->setObjectName(ControlId(PortField).Name());
    t.Heading(LoginHeading, QStringLiteral("Server Login ID:"), 11, 46, 104, 10);
    login_ = t.Field(LoginField, 123, 44, 110, 12);
    test_ = t.Button(TestConnectionButton, QStringLiteral("&Test Connection "), 236, 44, 65, 14);
    t.Heading(PasswordHeading, QStringLiteral("Password:"), 11, 59, 104, 10);
    password_ = t.Field(PasswordField, 123, 57, 110, 12);
    password_->setEchoMode(QLineEdit::Password);
    passwordWarning_ =
        t.Label(PasswordWarning, QStringLiteral("The password travels in clear: choose FTP over TLS or SFTP."), 123, 71,
                194, 9);
    ApplyWarningLook(passwordWarning_);
    t.Heading(RemotePathHeading, QStringLiteral("Remote Path/Directory:"), 11, 72 + kWarningRow, 104, 10);
    remotePath_ = t.Field(RemotePathField, 123, 70 + kWarningRow, 194, 12);
    t.Heading(ProtocolHeading, QStringLiteral("Protocol:"), 11, 86 + kWarningRow, 104, 10);
    protocol_ = t.Place(new QComboBox(this), ProtocolField, 123, 84 + kWarningRow, 110, 12);
    for (const char* name : kProtocolNames) protocol_->addItem(QString::fromLatin1(name));
    t.Rule(Rule, 11, 100 + kWarningRow, 307, 1);
    close_ = t.Button(CloseButton, QStringLiteral("&Close"), 271, 104 + kWarningRow, 40, 14);

    setTabOrder(server_, port_);
    setTabOrder(port_, login_);
    setTabOrder(login_, password_);
    setTabOrder(password_, remotePath_);
    setTabOrder(remotePath_, protocol_);
    setTabOrder(protocol_, test_);
    setTabOrder(test_, close_);

    connect(test_, &QPushButton::clicked, this, [this] {
        // While a test runs the button is its cancel.
        if (runningTest_)
            runningTest_->Cancel();
        else
            TestFtpConnection();
    });
    connect(close_, &QPushButton::clicked, this, [this] {
        StoreFtpDialog();
        accept();
    });
    connect(protocol_, &QComboBox::currentIndexChanged, this, &FtpDialog::ShowPasswordWarning);
    CentreOnScreen(this);
    FillFtpDialog();
    // Connected after filling, so a stored port that is another protocol's usual one stays.
    connect(protocol_, &QComboBox::currentIndexChanged, this, &FtpDialog::ProtocolChosen);
}

void FtpDialog::ProtocolChosen(int protocol) {
    if (protocol < 0 || protocol >= kFtpProtocolCount) return;
    const FtpProtocol chosen = static_cast<FtpProtocol>(protocol);
    const int port = port_->value();
    for (int other = 0; other < kFtpProtocolCount; ++other) {
        if (port == UsualFtpPort(static_cast<FtpProtocol>(other)) && port != UsualFtpPort(chosen)) {
            port_->setValue(UsualFtpPort(chosen));
            return;
        }
    }
}

void FtpDialog::ShowPasswordWarning() { passwordWarning_->setVisible(ChosenProtocol() == FtpProtocol::Ftp); }

FtpProtocol FtpDialog::ChosenProtocol() const {
    const int index = protocol_->currentIndex();
    return index >= 0 && index < kFtpProtocolCount ? static_cast<FtpProtocol>(index) : FtpProtocol::Ftp;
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
    protocol_->setCurrentIndex(static_cast<int>(values.protocol));
    ShowPasswordWarning();
}

void FtpDialog::StoreFtpDialog() {
    stored_ = true;
    FtpValues values;
    values.server = server_->text();
    values.port = port_->value();
    values.login = login_->text();
    values.storedPassword = storedPassword_;
    values.remotePath = remotePath_->text();
    values.protocol = ChosenProtocol();
    // The box shows the stored form; any other text is a password the user typed.
    std::optional<QString> typed;
    if (password_->text() != storedPassword_) typed = password_->text();
    // A typed password that cannot be protected must not vanish without a word.
    const QString error = access_.Store(values, typed);
    if (!error.isEmpty()) ShowBox(this, QStringLiteral("Error"), error, BoxIcon::Error);
}

void FtpDialog::SetTesting(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    test_->setText(on ? QStringLiteral("&Cancel Test") : QStringLiteral("&Test Connection "));
    // Only the cancel is live, so what the test reads stays as it was.
    for (QWidget* control :
         std::initializer_list<QWidget*>{server_, port_, login_, password_, remotePath_, protocol_, close_})
        control->setEnabled(!on);
}

// The test runs on a thread of its own while this thread goes on serving the window, which
// repaints, shows the busy cursor and takes the click that cancels.
std::optional<FtpTestOutcome> FtpDialog::RunTest(const FtpTestRequest& request) {
    RunControl control;
    FtpTestOutcome outcome;
    QEventLoop loop;
    runningTest_ = &control;
    SetTesting(true);
    std::thread worker([&] {
        outcome = tester_.Test(request, control);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    runningTest_ = nullptr;
    SetTesting(false);
    if (control.IsCancelled()) return std::nullopt;
    return outcome;
}

bool FtpDialog::TestFtpConnection() {
    if (runningTest_) return false;
    FtpTestRequest request;
    request.server = server_->text();
    request.port = port_->value();
    request.user = login_->text();
    request.password = password_->text();
    request.protocol = ChosenProtocol();
    if (request.password == storedPassword_) request.password = access_.PlainPassword();

    std::optional<FtpTestOutcome> tested = RunTest(request);
    // First contact with an SFTP server: the user decides whether its key is the server's.
    if (tested && tested->result == FtpTestOutcome::Result::Failed && !tested->offeredHostKey.isEmpty()) {
        const QString question =
            QStringLiteral(
                "The server's host key is not known yet. Its fingerprint is\n\n%1\n\n"
                "Trust this key only if it is your server's key (ask its administrator, or compare "
                "with ssh-keyscan and ssh-keygen -lf). Trust it and connect?")
                .arg(tested->offeredHostKey);
        if (ShowBox(this, QStringLiteral("Unknown Host Key"), question, BoxIcon::Warning, BoxButtons::YesNo) !=
            BoxAnswer::Yes) {
            Wipe(request.password);
            return false;
        }
        access_.TrustHostKey(tested->offeredHostKey);
        tested = RunTest(request);
    }
    Wipe(request.password);
    // A cancelled test has nothing to tell: the user ended it.
    if (!tested) return false;
    const FtpTestOutcome& outcome = *tested;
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
