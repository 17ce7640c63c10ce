#include <string.h>

#include "config/setting_values.h"
#include "config/settings.h"
#include "delivery/settings_delivery.h"
#include "delivery/smtp_connection_probe.h"
#include "ui/dialogs/settings_dialogs.h"

namespace qtxfs::ui {

namespace {
QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }
std::u16string U(const QString& text) { return text.toStdU16String(); }

// The page's lists hold each key's choices in number order, -1 while none is chosen; a choice
// the page cannot name keeps the setting as it is.
template <typename Choice>
void StoreChoice(SettingKey key, int index, Choice current, void (Settings::*set)(Choice), Settings& settings) {
    (settings.*set)(ChoiceFromNumber<Choice>(key, index).value_or(current));
}

std::optional<SmtpAuthType> AuthTypeNamed(const QString& name) {
    const std::u16string text = U(name);
    if (!StoredValueProblem(SettingKey::SmtpAuthType, text).empty()) return std::nullopt;
    return static_cast<SmtpAuthType>(StoredNumber(SettingKey::SmtpAuthType, text));
}

// A clear password, wiped when the last holder lets go of it.
struct ClearPassword {
    std::u16string text;
    ~ClearPassword() { ::explicit_bzero(text.data(), text.size() * sizeof(char16_t)); }
};
}  // namespace

OptionsValues SettingsOptionsAccess::Load() const {
    OptionsValues v;
    v.smtpServer = Q(settings_.SmtpServer());
    v.smtpPort = settings_.SmtpPortNo();
    v.smtpSecurity = static_cast<int>(settings_.SmtpSecurity());
    v.smtpAllowPlainAuth = settings_.SmtpAllowPlainAuth();
    v.smtpAuthType = Q(SmtpAuthTypeName(settings_.SmtpAuthType()));
    v.smtpLogin = Q(settings_.SmtpLoginId());
    v.smtpStoredPassword = Q(settings_.SmtpPasswordStoredForm());
    v.compressionFormat = static_cast<int>(settings_.CompressionFileFormat());
    v.compressionRatio = settings_.CompressionRatio();
    v.temporaryDirectory = Q(settings_.CompressionTempWorkingDirectory());
    v.lineTerminator = static_cast<int>(settings_.LineTerminator());
    return v;
}

QString SettingsOptionsAccess::Store(const OptionsValues& v, const std::optional<QString>& newPassword) {
    settings_.SetSmtpServer(U(v.smtpServer));
    settings_.SetSmtpPortNo(v.smtpPort);
    StoreChoice(SettingKey::SmtpSecurity, v.smtpSecurity, settings_.SmtpSecurity(), &Settings::SetSmtpSecurity,
                settings_);
    settings_.SetSmtpAllowPlainAuth(v.smtpAllowPlainAuth);
    settings_.SetSmtpAuthType(AuthTypeNamed(v.smtpAuthType).value_or(settings_.SmtpAuthType()));
    settings_.SetSmtpLoginId(U(v.smtpLogin));
    StoreChoice(SettingKey::CompressionFileFormat, v.compressionFormat, settings_.CompressionFileFormat(),
                &Settings::SetCompressionFileFormat, settings_);
    settings_.SetCompressionRatio(v.compressionRatio);
    settings_.SetCompressionTempWorkingDirectory(U(v.temporaryDirectory));
    StoreChoice(SettingKey::LineTerminator, v.lineTerminator, settings_.LineTerminator(), &Settings::SetLineTerminator,
                settings_);
    if (newPassword && !settings_.SetSmtpPassword(U(*newPassword), false)) return Q(settings_.LastErrorText());
    return {};
}

SmtpTestJob SettingsOptionsAccess::PrepareSmtpTest(const SmtpTestValues& values) {
    // The job runs on a worker thread: everything it needs from the settings is copied now.
    auto password = std::make_shared<ClearPassword>();
    std::u16string unreadable;  // a stored password without its key file is never tried as empty
    if (values.typedPassword) {
        password->text = U(*values.typedPassword);
    } else if (!values.authType.isEmpty()) {
        unreadable = settings_.StoredPasswordProblem(SettingKey::SmtpLoginPassword);
        if (unreadable.empty()) password->text = settings_.SmtpPasswordPlain();
    }
    // The page's fields stand in for the stored ones; what the library trusts comes from the settings.
    SmtpAccount account = SmtpAccountFrom(settings_);
    account.security =
        ChoiceFromNumber<SmtpSecurity>(SettingKey::SmtpSecurity, values.security).value_or(account.security);
    account.allowPlainAuth = values.allowPlainAuth;
    account.authType = AuthTypeNamed(values.authType).value_or(account.authType);
    account.login = U(values.login);
    account.passwordPlain = [password] { return password->text; };
    return [server = U(values.server), port = values.port, account = std::move(account),
            unreadable = Q(unreadable)](RunControl& control) {
        SmtpTestOutcome outcome;
        if (!unreadable.isEmpty()) {
            outcome.errorText = unreadable;
            return outcome;
        }
        std::u16string error;
        outcome.connected = ProbeSmtpConnection(server, port, account, error, &control);
        outcome.errorText = Q(error);
        return outcome;
    };
}

}  // namespace qtxfs::ui
