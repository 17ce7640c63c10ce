#pragma once
// The Options page, the Send Email dialog and the FTP dialog over the program's Settings.
#include <memory>

#include "ui/dialogs/ftp_dialog.h"
#include "ui/dialogs/mail_dialog.h"
#include "ui/pages/options_page.h"

namespace qtxfs {
class FtpClient;
class Settings;
}  // namespace qtxfs

namespace qtxfs::ui {

class SettingsOptionsAccess : public OptionsAccess {
public:
    explicit SettingsOptionsAccess(Settings& settings) : settings_(settings) {}
    OptionsValues Load() const override;
    QString Store(const OptionsValues& values, const std::optional<QString>& newPassword) override;
    // The test reads the CA file and the pinned fingerprint from the settings, as the mails do.
    SmtpTestJob PrepareSmtpTest(const SmtpTestValues& values) override;

private:
    Settings& settings_;
};

class SettingsMailAccess : public MailAccess {
public:
    explicit SettingsMailAccess(Settings& settings) : settings_(settings) {}
    MailValues Load() const override;
    void Store(const MailValues& values) override;
    bool IsValidAddress(const QString& address) const override;
    bool IsValidAddressList(const QString& list) const override;

private:
    Settings& settings_;
};

class SettingsFtpAccess : public FtpAccess {
public:
    explicit SettingsFtpAccess(Settings& settings) : settings_(settings) {}
    FtpValues Load() const override;
    QString PlainPassword() override;
    QString Store(const FtpValues& values, const std::optional<QString>& newPassword) override;
    void TrustHostKey(const QString& fingerprint) override;

private:
    Settings& settings_;
};

// The connection test with a client of its own: Open, diagnostics on, test, Close. The trust
// settings (CA file, pinned key, host key, key file) come from the settings at each test.
class FtpClientTester : public FtpConnectionTester {
public:
    explicit FtpClientTester(const Settings& settings);
    ~FtpClientTester() override;
    FtpTestOutcome Test(const FtpTestRequest& request, RunControl& control) override;

private:
    const Settings& settings_;
    std::unique_ptr<FtpClient> client_;
};

namespace detail {
struct OptionsAccessHolder {
    explicit OptionsAccessHolder(Settings& settings) : optionsAccess(settings) {}
    SettingsOptionsAccess optionsAccess;
};
}  // namespace detail

// The Options page bound to the settings (the holder is built first and goes last, so the page
// can store into it when it is destroyed).
class SettingsOptionsPage : private detail::OptionsAccessHolder, public OptionsPage {
public:
    SettingsOptionsPage(Settings& settings, QWidget* parent = nullptr)
        : OptionsAccessHolder(settings), OptionsPage(optionsAccess, parent) {}
};

// Open the dialog modally and return when it has closed; the settings hold what it stored.
void EditMailSettings(Settings& settings, QWidget* parent);
void EditFtpSettings(Settings& settings, QWidget* parent);

}  // namespace qtxfs::ui
