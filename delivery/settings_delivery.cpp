#include "delivery/settings_delivery.h"

#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// The refusal of the channel a key's settings belong to (by the key's name), or null for a key
// no channel reads.
std::u16string* RefusalFor(DeliverySettings& out, std::u16string_view keyName) {
    const auto starts = [keyName](std::u16string_view prefix) { return keyName.substr(0, prefix.size()) == prefix; };
    if (starts(u"COMPRESSION_")) return &out.archiveRefusal;
    if (starts(u"EMAIL_") || starts(u"SMTP_")) return &out.mailRefusal;
    if (starts(u"FTP_")) return &out.ftpRefusal;
    return nullptr;
}

void NoteRefusedSettings(DeliverySettings& out, const Settings& settings) {
    for (const SettingKey key : settings.InvalidKeys()) {
        const std::u16string_view name = SettingKeyInfoOf(key).name;
        std::u16string* refusal = RefusalFor(out, name);
        if (!refusal || !refusal->empty()) continue;
        *refusal = u"The configuration file holds a value of " + std::u16string(name) +
                   u" that is not one the program takes; correct it and save the configuration. Nothing was sent.";
    }
}

}  // namespace

DeliverySettings DeliverySettingsFrom(Settings& settings) {
    DeliverySettings out;
    MailSettings& mail = out.mail;
    mail.server = settings.SmtpServer();
    mail.port = settings.SmtpPortNo();
    mail.account = SmtpAccountFrom(settings);
    mail.sender = settings.EmailSender();
    mail.recipients = settings.EmailRecipients();
    mail.subject = settings.EmailSubject();
    mail.contents = settings.EmailContents();
    mail.html = settings.EmailHtmlFormat();
    FtpAccount& ftp = out.ftp;
    ftp.server = settings.FtpRemoteServer();
    ftp.port = settings.FtpPortNo();
    ftp.login = settings.FtpLoginId();
    ftp.passwordPlain = [&settings] { return std::u16string(settings.FtpPasswordPlain()); };
    ftp.remotePath = settings.FtpRemotePath();
    ftp.security = FtpSecurityFrom(settings);
    NoteRefusedSettings(out, settings);
    return out;
}

SmtpAccount SmtpAccountFrom(Settings& settings) {
    SmtpAccount account;
    account.security = settings.SmtpSecurity();
    account.authType = settings.SmtpAuthType();
    account.login = settings.SmtpLoginId();
    account.passwordPlain = [&settings] { return std::u16string(settings.SmtpPasswordPlain()); };
    account.caFile = settings.SmtpTlsCaFile();
    account.fingerprint = settings.SmtpTlsFingerprint();
    return account;
}

FtpSecurity FtpSecurityFrom(const Settings& settings) {
    FtpSecurity security;
    security.protocol = settings.FtpProtocol();
    security.caFile = ToUtf8(settings.FtpTlsCaFile());
    security.pinnedKey = ToUtf8(settings.FtpTlsPinnedKey());
    security.sshHostKey = ToUtf8(settings.FtpSshHostKey());
    security.sshKeyFile = ToUtf8(settings.FtpSshKeyFile());
    return security;
}

}  // namespace qtxfs
