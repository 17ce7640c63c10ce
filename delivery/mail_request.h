#pragma once
// The mail library's request for one e-mail, or for a test of the server and account, made
// from the program's message: its texts in UTF-8 (the encoding of the file system's names, so
// paths and texts in any language reach the library whole), owned here while the call runs.
#include <postlark.h>

#include <string>
#include <string_view>
#include <vector>

#include "delivery/mail_message.h"

namespace qtxfs {

class RunControl;

// The name the program says in EHLO.
inline constexpr char kMailHeloName[] = "QTXCOMM";

// Why the message cannot go as it is: a line break in a value (it would reach a header or an
// SMTP command), U+0000 in a value (it would cut the value), or a server name beyond ASCII
// with no IDNA form. Empty when none.
std::u16string MailMessageRefusal(const MailMessage& message);

class MailRequest {
public:
    // The e-mail of the message: every comma-separated recipient, the one attachment.
    MailRequest(const MailMessage& message, RunControl* control);
    // A test of the server and account; nothing to send.
    MailRequest(std::u16string_view server, int port, const SmtpAccount& account, RunControl* control);
    ~MailRequest();  // wipes the password
    MailRequest(const MailRequest&) = delete;
    MailRequest& operator=(const MailRequest&) = delete;

    // Points into this object: valid while it lives. The control (when given) is the cancel check.
    const PLK_MailRequest& Get() const { return request_; }
    // Why the request must not be sent although the message passed MailMessageRefusal: the
    // password (asked for only here) holds U+0000. Empty when none.
    const std::u16string& Refusal() const { return refusal_; }

private:
    void FillConnection(std::u16string_view server, int port, const SmtpAccount& account, RunControl* control);

    std::string server_, caFile_, fingerprint_, authType_, login_, password_;
    std::string sender_, subject_, bodyFile_, attachment_;
    std::vector<std::string> recipients_;
    std::vector<const char*> to_;
    const char* attachmentList_ = nullptr;
    std::u16string refusal_;
    PLK_MailRequest request_{};
};

}  // namespace qtxfs
