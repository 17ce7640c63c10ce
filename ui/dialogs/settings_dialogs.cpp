/*
 * Connects the mail and FTP dialogs to the program's settings. The access classes convert between
 * the settings' UTF-16 strings and QString: Load fills a dialog's values, and Store writes them
 * back one setting at a time. The connection tester combines what the dialog currently holds with
 * the stored security settings, so a test needs no Store first. The two Edit functions build these
 * objects on the stack, where they outlive the dialog that refers to them.
 */
#include "ui/dialogs/settings_dialogs.h"

#include "config/settings.h"
#include "delivery/email_address.h"
#include "delivery/ftp_client.h"
#include "delivery/settings_delivery.h"
#include "platform/run_control.h"

namespace qtxfs::ui {

namespace {
QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }
std::u16string U(const QString& text) { return text.toStdU16String(); }
}  // namespace

MailValues SettingsMailAccess::Load() const {
    return {Q(settings_.EmailSender()), Q(settings_.EmailRecipients()), Q(settings_.EmailSubject()),
            Q(settings_.EmailContents()), settings_.EmailHtmlFormat()};
}

void SettingsMailAccess::Store(const MailValues& v) {
    settings_.SetEmailSender(U(v.sender));
    settings_.SetEmailRecipients(U(v.recipients));
    settings_.SetEmailSubject(U(v.subject));
    settings_.SetEmailContents(U(v.contents));
    settings_.SetEmailHtmlFormat(v.html);
}

bool SettingsMailAccess::IsValidAddress(const QString& address) const { return IsValidEmailAddress(U(address)); }

bool SettingsMailAccess::IsValidAddressList(const QString& list) const {
    return IsValidEmailAddressList(U(list), u",");
}

// The password goes out in its stored form here; the clear one is had through PlainPassword alone.
FtpValues SettingsFtpAccess::Load() const {
    return {Q(settings_.FtpRemoteServer()),       settings_.FtpPortNo(),        Q(settings_.FtpLoginId()),
            Q(settings_.FtpPasswordStoredForm()), Q(settings_.FtpRemotePath()), settings_.FtpProtocol()};
}

QString SettingsFtpAccess::PlainPassword() { return Q(settings_.FtpPasswordPlain()); }

// An empty result means success. Without a new password the stored one stays untouched. The
// password is set last, so when it is refused the other fields have already been changed and the
// settings' error text is returned.
QString SettingsFtpAccess::Store(const FtpValues& v, const std::optional<QString>& newPassword) {
    settings_.SetFtpRemoteServer(U(v.server));
    settings_.SetFtpPortNo(v.port);
    settings_.SetFtpLoginId(U(v.login));
    settings_.SetFtpRemotePath(U(v.remotePath));
    settings_.SetFtpProtocol(v.protocol);
    if (newPassword && !settings_.SetFtpPassword(U(*newPassword), false)) return Q(settings_.LastErrorText());
    return {};
}

void SettingsFtpAccess::TrustHostKey(const QString& fingerprint) { settings_.SetFtpSshHostKey(U(fingerprint)); }

// The constructor and destructor are defined here because the header only declares FtpClient, and
// unique_ptr needs the complete type to delete it.
FtpClientTester::FtpClientTester(const Settings& settings)
    : settings_(settings), client_(std::make_unique<FtpClient>()) {}
FtpClientTester::~FtpClientTester() = default;

FtpTestOutcome FtpClientTester::Test(const FtpTestRequest& request, RunControl& control) {
    FtpClient& client = *client_;
    FtpAccount account;
    account.server = U(request.server);
    account.port = request.port;
    account.login = U(request.user);
    // The password is fetched through a reference to the request, so this account must not be
    // asked for it after Test has returned.
    account.passwordPlain = [&request] { return U(request.password); };
    // FtpSecurityFrom fills the whole security block, so the dialog's protocol has to be put in
    // after it or the stored one would win.
    account.security = FtpSecurityFrom(settings_);
    account.security.protocol = request.protocol;
    client.SetAccount(account);
    client.SetRunControl(&control);
    FtpTestOutcome outcome;
    if (!client.Open()) {
        client.Close();
        outcome.result = FtpTestOutcome::Result::OpenFailed;
        return outcome;
    }
    client.SetDiagnostics(true);
    switch (client.TestRemoteFolder(U(request.remotePath))) {
        case RemoteFolderState::Writable: outcome.result = FtpTestOutcome::Result::Connected; break;
        case RemoteFolderState::Missing: outcome.result = FtpTestOutcome::Result::FolderMissing; break;
        case RemoteFolderState::NotWritable: outcome.result = FtpTestOutcome::Result::FolderNotWritable; break;
        // The one state that also hands back the host key the server offered.
        case RemoteFolderState::NotChecked:
            outcome.result = FtpTestOutcome::Result::Failed;
            outcome.offeredHostKey = QString::fromStdString(client.OfferedHostKey());
            break;
    }
    if (outcome.result != FtpTestOutcome::Result::Connected) outcome.errorText = Q(client.TransferErrorText());
    client.Close();
    client.SetRunControl(nullptr);
    return outcome;
}

void EditMailSettings(Settings& settings, QWidget* parent) {
    SettingsMailAccess access(settings);
    MailDialog dialog(access, parent);
    dialog.exec();
}

void EditFtpSettings(Settings& settings, QWidget* parent) {
    SettingsFtpAccess access(settings);
    FtpClientTester tester(settings);
    FtpDialog dialog(access, tester, parent);
    dialog.exec();
}

}  // namespace qtxfs::ui
