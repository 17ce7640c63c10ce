#pragma once
// One SMTP session: connect, greeting, HELO or EHLO, authentication, the mail transaction, QUIT.
#include <memory>
#include <string>

#include "postlark.h"
#include "socket_layer.h"
#include "transport_security.h"

namespace postlark {

// A reader on a greeted, secured (as asked), introduced and authenticated session, or null with
// the failure recorded (the connection is then already closed). No credential leaves before TLS
// is up, nor over a connection without TLS unless the request allows a plain login, nor for a
// mechanism the server's EHLO reply does not offer.
// EHLO is said for a login, for STARTTLS and for PLK_FLAG_DECLARE_SIZE; extensions, when given,
// receives the last EHLO reply (empty after HELO).
std::unique_ptr<LineReader> OpenSession(const std::string& server, int32_t port, const std::string& heloDomain,
                                        const MailSendData& data, const TransportSecurity& security,
                                        std::string* extensions = nullptr);

// Composes the message and sends envelope and data; 0 when the server accepted the message.
// With PLK_FLAG_DECLARE_SIZE and a SIZE line in extensions (the EHLO reply), the size is
// declared in MAIL FROM, and a message over the announced limit fails before MAIL FROM.
int SendTransaction(LineReader& reader, const MailSendData& data, const std::string& heloDomain,
                    const std::string& extensions);

// Sends QUIT and closes the connection whatever the reply; 0 or the recorded failure. A broken
// connection gets no QUIT: it is closed at once and the failure already recorded stays.
int QuitSession(std::unique_ptr<LineReader> reader);

}  // namespace postlark
