#include "delivery/settings_delivery.h"

#include "platform/text_conversion.h"

namespace qtxfs {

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
