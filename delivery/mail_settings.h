#pragma once
// What the e-mail channel reads from the settings for a run: where to send, as whom, to whom,
// and what every message says.
#include <string>

#include "delivery/mail_message.h"

namespace qtxfs {

struct MailSettings {
    std::u16string server;
    int port = 25;
    SmtpAccount account;
    std::u16string sender;
    std::u16string recipients;  // comma-separated
    std::u16string subject;
    std::u16string contents;  // the body every message carries
    bool html = false;
};

}  // namespace qtxfs
