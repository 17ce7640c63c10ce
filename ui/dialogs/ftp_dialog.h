#pragma once
// The FTP dialog: server, port, login, password, remote directory and protocol of the uploads,
// with a connection test that runs off the window thread and can be cancelled. It closes through
// "&Close", Escape or the title bar's close button, storing what it shows without checks; while a
// test runs, Escape cancels the test and leaves the dialog open.
#include <QString>
#include <optional>

#include "config/setting_choices.h"
#include "ui/common/draggable_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qtxfs {
class RunControl;
}

namespace qtxfs::ui {

struct FtpValues {
    QString server;
    int port = 21;
    QString login;
    QString storedPassword;  // the protected form, never the clear password
    QString remotePath;
    FtpProtocol protocol = FtpProtocol::Ftp;
};

class FtpAccess {
public:
    virtual ~FtpAccess() = default;
    virtual FtpValues Load() const = 0;
    virtual QString PlainPassword() = 0;
    // A typed password comes as newPassword, to be protected and stored; otherwise the stored
    // password stays as it is. Returns why the password could not be stored, or nothing.
    virtual QString Store(const FtpValues& values, const std::optional<QString>& newPassword) = 0;
    // The user trusts this SFTP host key ("SHA256:..."): it becomes the one the uploads expect.
    virtual void TrustHostKey(const QString& fingerprint) = 0;
};

struct FtpTestOutcome {
    // Connected: logged in and the remote folder takes files. FolderMissing and FolderNotWritable
    // logged in, but the uploads' folder could not be entered or takes no file.
    enum class Result { OpenFailed, Connected, Failed, FolderMissing, FolderNotWritable };
    Result result = Result::Failed;
    QString errorText;       // the transfer library's message when the connection failed
    QString offeredHostKey;  // an SFTP server's host key that is not known yet, "SHA256:..."
};

struct FtpTestRequest {
    QString server;
    int port = 21;
    QString user;
    QString password;
    FtpProtocol protocol = FtpProtocol::Ftp;
    QString remotePath;  // the folder the uploads go to; empty: the login folder
};

// Connects and logs in once, then checks the remote folder, with a client of its own. Runs on a worker thread, while
// the dialog keeps the settings unchanged; a cancel of the control ends it as soon as it can.
class FtpConnectionTester {
public:
    virtual ~FtpConnectionTester() = default;
    virtual FtpTestOutcome Test(const FtpTestRequest& request, RunControl& control) = 0;
};

class FtpDialog : public DraggableDialog {
public:
    FtpDialog(FtpAccess& access, FtpConnectionTester& tester, QWidget* parent = nullptr);
    ~FtpDialog() override;

    void FillFtpDialog();
    void StoreFtpDialog();
    bool TestFtpConnection();

    // Escape: cancels a running test, else stores and closes.
    void reject() override;
    bool TestRunning() const { return runningTest_ != nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void StoreAndClose();
    // Nothing when the user cancelled the test.
    std::optional<FtpTestOutcome> RunTest(const FtpTestRequest& request);
    void SetTesting(bool on);
    void ProtocolChosen(int protocol);
    // Plain FTP sends the password in clear: say so beside it.
    void ShowPasswordWarning();
    // The protocol the list shows; plain FTP only while the list shows none.
    FtpProtocol ChosenProtocol() const;

    FtpAccess& access_;
    FtpConnectionTester& tester_;
    QString storedPassword_;
    bool stored_ = false;
    QLineEdit* server_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* passwordWarning_ = nullptr;
    QLineEdit* remotePath_ = nullptr;
    QComboBox* protocol_ = nullptr;
    QPushButton* test_ = nullptr;
    QPushButton* close_ = nullptr;
    RunControl* runningTest_ = nullptr;  // the control of the test in progress, if any
    bool closeAfterTest_ = false;        // the title bar's close came during a test
};

}  // namespace qtxfs::ui
