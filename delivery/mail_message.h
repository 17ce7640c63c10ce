#pragma once
// One e-mail with one attachment, as the delivery channel hands it to the mail library.
#include <functional>
#include <string>

#include "config/setting_choices.h"

namespace qtxfs {

// How the mail library reaches and logs in to the SMTP server.
struct SmtpAccount {
    SmtpSecurity security = SmtpSecurity::None;
    SmtpAuthType authType = SmtpAuthType::None;  // None: no login
    std::u16string login;
    // Asked for the clear password only when a message is built, so it is not kept for the run.
    std::function<std::u16string()> passwordPlain;
    std::u16string caFile;       // PEM certificates to trust besides the system's
    std::u16string fingerprint;  // pinned SHA-256 fingerprint of the server certificate
    // A login without TLS is allowed (the mail library refuses it otherwise): for a relay on
    // this host, where the password never crosses a network.
    bool allowPlainAuth = false;
};

struct MailMessage {
    std::u16string server;
    int port = 25;
    std::u16string sender;
    std::u16string recipients;  // comma-separated
    std::u16string subject;
    std::u16string bodyFile;
    std::u16string attachment;
    bool isHtml = false;
    SmtpAccount account;
};

}  // namespace qtxfs
