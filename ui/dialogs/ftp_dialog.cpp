#include "ui/dialogs/ftp_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <thread>

#include "delivery/ftp_security.h"
#include "platform/run_control.h"
#include "ui/common/dialog_look.h"
#include "ui/common/layout_controls.h"
#include "ui/common/message_box.h"
#include "ui/dialogs/ftp_dialog_controls.h"

namespace qtxfs::ui {

namespace {
// In the order of the FTP_PROTOCOL numbers.
const std::array<const char*, kFtpProtocolCount> kProtocolNames{"FTP", "FTP over TLS", "FTP over TLS, implicit",
                                                                "SFTP"};

const QString kTestText = QStringLiteral("&Test Connection");
const QString kCancelTestText = QStringLiteral("Cancel &Test");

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
    BuildControls();

    connect(test_, &QPushButton::clicked, this, [this] {
        // While a test runs the button is its cancel.
        if (runningTest_)
            runningTest_->Cancel();
        else
            TestFtpConnection();
    });
    connect(close_, &QPushButton::clicked, this, &FtpDialog::StoreAndClose);
    connect(protocol_, &QComboBox::currentIndexChanged, this, &FtpDialog::ShowPasswordWarning);
    FillFtpDialog();
    // Connected after filling, so a stored port that is another protocol's usual one stays.
    connect(protocol_, &QComboBox::currentIndexChanged, this, &FtpDialog::ProtocolChosen);
    FitOnScreen(this);
}

void FtpDialog::BuildControls() {
    using enum FtpDialogControl;
    auto* group = MakeGroup(this, Group, QStringLiteral("Transfer Sub-Files to Remote Server"));
    auto* grid = new QGridLayout(group);
    int row = 0;
    auto heading = [&](FtpDialogControl id, const QString& text) {
        grid->addWidget(MakeHeading(group, id, text), row, 0);
    };
    heading(ServerHeading, QStringLiteral("Remote Server IP/Name:"));
    server_ = MakeField(group, ServerField);
    grid->addWidget(server_, row++, 1);
    heading(PortHeading, QStringLiteral("FTP Service Port No.:"));
    // The edit and its up-down control are one spin box; its edit keeps the edit's number.
    port_ = new QSpinBox(group);
    port_->setObjectName(ControlId(PortNumber).Name());
    port_->setRange(1, 65535);
    port_->setValue(21);
    if (auto* edit = port_->findChild<QLineEdit*>()) edit->setObjectName(ControlId(PortField).Name());
    grid->addWidget(port_, row++, 1, Qt::AlignLeft);
    heading(LoginHeading, QStringLiteral("Server Login ID:"));
    login_ = MakeField(group, LoginField);
    grid->addWidget(login_, row, 1);
    test_ = MakeButton(group, TestConnectionButton, kTestText);
    grid->addWidget(test_, row++, 2);
    heading(PasswordHeading, QStringLiteral("Password:"));
    password_ = MakeField(group, PasswordField);
    password_->setEchoMode(QLineEdit::Password);
    grid->addWidget(password_, row++, 1);
    passwordWarning_ = MakeLabel(group, PasswordWarning,
                                 QStringLiteral("The password travels in clear: choose FTP over TLS or SFTP."));
    ApplyWarningLook(passwordWarning_);
    grid->addWidget(passwordWarning_, row++, 1, 1, 2);
    heading(RemotePathHeading, QStringLiteral("Remote Path/Directory:"));
    remotePath_ = MakeField(group, RemotePathField);
    grid->addWidget(remotePath_, row++, 1, 1, 2);
    heading(ProtocolHeading, QStringLiteral("Protocol:"));
    protocol_ = new QComboBox(group);
    protocol_->setObjectName(ControlId(ProtocolField).Name());
    for (const char* name : kProtocolNames) protocol_->addItem(QString::fromLatin1(name));
    grid->addWidget(protocol_, row++, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row++, 1);
    grid->addWidget(MakeRule(group, Rule), row++, 0, 1, 3);
    close_ = MakeButton(group, CloseButton, QStringLiteral("&Close"));
    grid->addWidget(close_, row, 2);
    // The button column is as wide as its wider text, so the cancel text fits in it too.
    test_->setMinimumWidth(std::max(test_->sizeHint().width(), test_->fontMetrics().horizontalAdvance(kCancelTestText) +
                                                                   test_->sizeHint().width() -
                                                                   test_->fontMetrics().horizontalAdvance(kTestText)));

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(group);
    // Roughly the first design's size at 100 %; the fields and the folder widen with the window.
    server_->setMinimumWidth(server_->fontMetrics().averageCharWidth() * 28);

    setTabOrder(server_, port_);
    setTabOrder(port_, login_);
    setTabOrder(login_, password_);
    setTabOrder(password_, remotePath_);
    setTabOrder(remotePath_, protocol_);
    setTabOrder(protocol_, test_);
    setTabOrder(test_, close_);
}

void FtpDialog::StoreAndClose() {
    if (!stored_) StoreFtpDialog();
    QDialog::accept();
}

void FtpDialog::reject() {
    if (runningTest_) {
        runningTest_->Cancel();
        return;
    }
    StoreAndClose();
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
    if (!error.isEmpty()) ShowBox(this, error, BoxIcon::Error);
}

void FtpDialog::SetTesting(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    test_->setText(on ? kCancelTestText : kTestText);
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
    request.remotePath = remotePath_->text();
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
        if (ShowBox(this, question, BoxIcon::Warning, BoxButtons::YesNo) != BoxAnswer::Yes) {
            Wipe(request.password);
            return false;
        }
        access_.TrustHostKey(tested->offeredHostKey);
        tested = RunTest(request);
    }
    Wipe(request.password);
    // The title bar's close came during the test: the user wants the dialog gone, not a result.
    if (closeAfterTest_) {
        closeAfterTest_ = false;
        StoreAndClose();
        return false;
    }
    // A cancelled test has nothing to tell: the user ended it.
    if (!tested) return false;
    const FtpTestOutcome& outcome = *tested;
    // "the remote folder "/in"", or "the login folder" for an empty path.
    const QString folder = request.remotePath.isEmpty()
                               ? QStringLiteral("the login folder")
                               : QStringLiteral("the remote folder \"%1\"").arg(request.remotePath);
    QString sentenceFolder = folder;
    sentenceFolder[0] = sentenceFolder[0].toUpper();
    switch (outcome.result) {
        case FtpTestOutcome::Result::OpenFailed:
            ShowBox(this, QStringLiteral("The transfer library could not be initialized."), BoxIcon::Error);
            return false;
        case FtpTestOutcome::Result::Connected:
            ShowBox(
                this,
                QStringLiteral("Connected to the server successfully. %1 exists and is writable.").arg(sentenceFolder),
                BoxIcon::Information);
            return true;
        case FtpTestOutcome::Result::FolderMissing:
            ShowBox(this,
                    QStringLiteral("Connected to the server successfully, but %1 does not exist (or is not a "
                                   "folder). The uploads will try to create it.")
                        .arg(folder),
                    BoxIcon::Warning, BoxButtons::Ok, outcome.errorText);
            return false;
        case FtpTestOutcome::Result::FolderNotWritable:
            ShowBox(this,
                    QStringLiteral("Connected to the server successfully, but %1 is not writable: the server "
                                   "refused to store a test file there.")
                        .arg(folder),
                    BoxIcon::Error, BoxButtons::Ok, outcome.errorText);
            return false;
        case FtpTestOutcome::Result::Failed:
            ShowBox(this, QStringLiteral("Failed to connect to the server."), BoxIcon::Error, BoxButtons::Ok,
                    outcome.errorText);
            return false;
    }
    return false;
}

void FtpDialog::closeEvent(QCloseEvent* event) {
    // The test waits on this dialog until its thread ends: cancel it, and close after it.
    if (runningTest_) {
        event->ignore();
        closeAfterTest_ = true;
        runningTest_->Cancel();
        return;
    }
    QDialog::closeEvent(event);  // calls reject(): stored and closed
}

}  // namespace qtxfs::ui
