#pragma once
// Sends one e-mail with one attachment through the Postlark mail library.
#include <string>

namespace qtxfs {

class RunControl;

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

// True when the server took the message. On false, errorText holds the library's message
// (or why the request was refused before sending); it is left as it was when the library
// could not be started or did not know its own code. The control, when given, can cancel
// the send between the library's network waits.
bool SendMail(const MailMessage& message, std::u16string& errorText, RunControl* control = nullptr);

}  // namespace qtxfs
