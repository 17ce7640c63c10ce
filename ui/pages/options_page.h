#pragma once
// The Options page of the main window's tab control: SMTP server, security and login with a
// connection test, compression and line terminator. It holds no values of its own beyond its
// controls; they go to and come from the settings through an OptionsAccess.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace qtxfs {
class RunControl;
}

namespace qtxfs::ui {

struct OptionsValues {
    QString smtpServer;
    int smtpPort = 25;
    int smtpSecurity = 0;             // 0 None, 1 STARTTLS, 2 TLS, -1 none selected
    bool smtpAllowPlainAuth = false;  // a login without TLS is allowed
    QString smtpAuthType;             // empty (no login), PLAIN, LOGIN or CRAM-MD5
    QString smtpLogin;
    QString smtpStoredPassword;  // the protected form, never the clear password
    int compressionFormat = 0;   // 0 ZIP, 1 7-ZIP, -1 none selected
    int compressionRatio = 5;
    QString temporaryDirectory;
    int lineTerminator = 2;
};

// What the Test button tries: what the page shows when it is pressed.
struct SmtpTestValues {
    QString server;
    int port = 25;
    int security = 0;
    bool allowPlainAuth = false;
    QString authType;
    QString login;
    std::optional<QString> typedPassword;  // none: the password stored in the settings
};

struct SmtpTestOutcome {
    bool connected = false;
    QString errorText;  // the mail library's text when it failed
};

// Runs on a worker thread: it must touch nothing the page's thread uses. The control abandons it.
using SmtpTestJob = std::function<SmtpTestOutcome(RunControl& control)>;

class OptionsAccess {
public:
    virtual ~OptionsAccess() = default;
    virtual OptionsValues Load() const = 0;
    // A typed SMTP password comes as newPassword, to be protected and stored; otherwise the
    // stored password stays as it is. Returns why the password could not be stored, or nothing.
    virtual QString Store(const OptionsValues& values, const std::optional<QString>& newPassword) = 0;
    // On the page's thread: takes from the settings what the test needs besides the values.
    virtual SmtpTestJob PrepareSmtpTest(const SmtpTestValues& values) = 0;
};

class OptionsPage : public QWidget {
public:
    // The access must outlive the page: the page stores into it when it is destroyed.
    OptionsPage(OptionsAccess& access, QWidget* parent = nullptr);
    ~OptionsPage() override;

    void FillOptionsPage();
    void StoreOptionsPage();

    // The folder browser of the Browse button.
    void BrowseForTemporaryDirectory();

    // The Test button: starts the connection test on a worker thread (busy cursor until it ends,
    // then a box with the outcome), or abandons the running one (no box).
    void OnTestButton();
    bool SmtpTestRunning() const { return testThread_.joinable(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StartSmtpTest();
    void FinishSmtpTest(const SmtpTestOutcome& outcome);
    std::optional<QString> TypedPassword() const;
    QString ChosenAuthType() const;
    // A login without STARTTLS or TLS sends the password in clear: say so beside it.
    void ShowPasswordWarning();
    // Login and password only mean something with an authentication type.
    void EnableAccountFields();
    // The password box after a fill or a store: a fixed mask when a password is stored.
    void ShowStoredPassword();

    OptionsAccess& access_;
    QLineEdit* smtpServer_ = nullptr;
    QSpinBox* smtpPort_ = nullptr;
    QComboBox* security_ = nullptr;
    QCheckBox* allowPlainAuth_ = nullptr;
    QComboBox* authType_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* passwordWarning_ = nullptr;
    QPushButton* test_ = nullptr;
    QComboBox* format_ = nullptr;
    QSlider* ratio_ = nullptr;
    QLabel* ratioValue_ = nullptr;  // the slider's value, beside it
    QLineEdit* temporaryDirectory_ = nullptr;
    QComboBox* lineTerminator_ = nullptr;

    QString storedPassword_;
    QString unlistedAuthType_;  // an authentication type from the settings that the list lacks

    std::unique_ptr<RunControl> testControl_;
    bool testAbandoned_ = false;
    bool testAsksLogin_ = false;  // the running test was given an authentication type
    std::thread testThread_;
};

}  // namespace qtxfs::ui
