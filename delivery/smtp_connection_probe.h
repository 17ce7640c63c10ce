#pragma once
// Tries the e-mail channel's server and account without sending anything: connect, secure the
// connection, say EHLO, log in, quit.
#include <string>
#include <string_view>

#include "delivery/mail_message.h"

namespace qtxfs {

class RunControl;

// True when all of it worked. On false, errorText holds the mail library's text with its
// detail. Server, port and account are read as for an e-mail. The control, when given,
// abandons the probe between the library's network waits.
bool ProbeSmtpConnection(std::u16string_view server, int port, const SmtpAccount& account, std::u16string& errorText,
                         RunControl* control = nullptr);

}  // namespace qtxfs
