#pragma once
// The FTP dialog: server, port, login, password and remote directory of the uploads, with a
// connection test. It closes only through "&Close" and stores what it shows without checks.
#include <QString>
#include <optional>

#include "ui/dialogs/dialog_template.h"

class QLineEdit;
class QSpinBox;

namespace qtxfs::ui {

struct FtpValues {
    QString server;
    int port = 21;
    QString login;
    QString storedPassword;  // the protected form, never the clear password
    QString remotePath;
};

class FtpAccess {
public:
    virtual ~FtpAccess() = default;
    virtual FtpValues Load() const = 0;
    virtual QString PlainPassword() = 0;
    // A typed password comes as newPassword, to be protected and stored; otherwise the stored
    // password stays as it is. Returns why the password could not be stored, or nothing.
    virtual QString Store(const FtpValues& values, const std::optional<QString>& newPassword) = 0;
};

struct FtpTestOutcome {
    enum class Result { OpenFailed, Connected, Failed };
    Result result = Result::Failed;
    QString errorText;  // the transfer library's message when the connection failed
};

// Connects and logs in once, with a client of its own.
class FtpConnectionTester {
public:
    virtual ~FtpConnectionTester() = default;
    virtual FtpTestOutcome Test(const QString& server, int port, const QString& user, const QString& password) = 0;
};

class FtpDialog : public DraggableDialog {
public:
    FtpDialog(FtpAccess& access, FtpConnectionTester& tester, QWidget* parent = nullptr);
    ~FtpDialog() override;

    void FillFtpDialog();
    void StoreFtpDialog();
    bool TestFtpConnection();

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    FtpAccess& access_;
    FtpConnectionTester& tester_;
    QString storedPassword_;
    bool stored_ = false;
    QLineEdit* server_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* remotePath_ = nullptr;
};

}  // namespace qtxfs::ui
