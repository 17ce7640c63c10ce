#pragma once
// SMTP authentication after EHLO: PLAIN, LOGIN and CRAM-MD5.
#include "postlark.h"
#include "socket_layer.h"

namespace postlark {

// 0 when no known mechanism was asked or the login succeeded, else a recorded negative code.
int Authenticate(LineReader& reader, const MailSendData& data);

}  // namespace postlark
