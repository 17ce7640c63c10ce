#pragma once
// One e-mail with one attachment, as the delivery channel hands it to the mail library.
#include <string>

namespace qtxfs {

struct MailMessage {
    std::u16string server;
    int port = 25;
    std::u16string sender;
    std::u16string recipients;  // comma-separated
    std::u16string subject;
    std::u16string bodyFile;
    std::u16string attachment;
    bool isHtml = false;
};

}  // namespace qtxfs
