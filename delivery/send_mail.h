#pragma once
// Sends one e-mail with one attachment through the Postlark mail library.
#include <cstdint>
#include <string>

#include "delivery/mail_message.h"

namespace qtxfs {

class RunControl;

// True when the server took the message. On false, errorText says why: the library's message
// with its detail, or why the message was refused before sending. Each send carries its own
// settings, so sends on several threads run at once. The control, when given, can cancel the
// send between the library's network waits. The library's code, when asked for, is 0 after a
// send and after a refusal made before the library was called.
bool SendMail(const MailMessage& message, std::u16string& errorText, RunControl* control = nullptr,
              std::int32_t* libraryCode = nullptr);

}  // namespace qtxfs
