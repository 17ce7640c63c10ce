#pragma once
// SMTP authentication after EHLO: PLAIN, LOGIN and CRAM-MD5. Credentials go only over TLS unless
// the caller allowed a plain login (PLK_FLAG_ALLOW_PLAIN_AUTH), and only with a mechanism the
// server offers.
#include <string>

#include "postlark.h"
#include "socket_layer.h"

namespace postlark {

// 0 when no known mechanism was asked or the login succeeded. Otherwise a recorded negative code:
// -16 without user or password, -27 on a connection without TLS when a plain login is not
// allowed, -28 when the EHLO reply does not offer the mechanism (nothing is sent for these),
// -29 when the server refuses the login (535, 534 or 454 at any step), or what the exchange gave.
// For -16 and -27 to -29 the detail recorded is also left in refusal, so that the caller can
// record it again after QUIT: it outranks whatever the QUIT gives.
int Authenticate(LineReader& reader, const MailSendData& data, const std::string& ehloReply, std::string& refusal);

// Whether the code is one of the login refusals above.
bool IsLoginRefusal(int code);

}  // namespace postlark
