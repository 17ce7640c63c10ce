#pragma once
// Sends one e-mail with one attachment through the Postlark mail library.
#include <string>

#include "delivery/mail_message.h"

namespace qtxfs {

class RunControl;

// True when the server took the message. On false, errorText holds the library's message
// (or why the request was refused before sending); it is left as it was when the library
// could not be started or did not know its own code. The control, when given, can cancel
// the send between the library's network waits.
bool SendMail(const MailMessage& message, std::u16string& errorText, RunControl* control = nullptr);

}  // namespace qtxfs
