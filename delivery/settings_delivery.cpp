#include "delivery/settings_delivery.h"

#include "platform/text_conversion.h"

namespace qtxfs {

DeliverySettings DeliverySettingsFrom(Settings& settings) {
    DeliverySettings out;
    out.emailContents = settings.EmailContents();
    out.smtpServer = settings.SmtpServer();
    out.smtpPort = settings.SmtpPortNo();
    out.emailSender = settings.EmailSender();
    out.emailRecipients = settings.EmailRecipients();
    out.emailSubject = settings.EmailSubject();
    out.emailHtml = settings.EmailHtmlFormat();
    out.smtpAccount.security = settings.SmtpSecurity();
    out.smtpAccount.authType = settings.SmtpAuthType();
    out.smtpAccount.login = settings.SmtpLoginId();
    out.smtpAccount.passwordPlain = [&settings] { return std::u16string(settings.SmtpPasswordPlain()); };
    out.smtpAccount.caFile = settings.SmtpTlsCaFile();
    out.smtpAccount.fingerprint = settings.SmtpTlsFingerprint();
    out.ftpServer = settings.FtpRemoteServer();
    out.ftpPort = settings.FtpPortNo();
    out.ftpLogin = settings.FtpLoginId();
    out.ftpPasswordPlain = [&settings] { return std::u16string(settings.FtpPasswordPlain()); };
    out.ftpRemotePath = settings.FtpRemotePath();
    out.ftpSecurity = FtpSecurityFrom(settings);
    return out;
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
