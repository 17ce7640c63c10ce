#pragma once
// The mail library's request for one e-mail, as one command line:
//   QTXCOMM -b "body" -s "subject" -f "sender" -r "first" -X "server" -P port -a "attachment"
// then -r "next" for each further recipient, -H for an HTML body, -T mode, -C "ca file" and
// -K "fingerprint" when the connection is secured, and -h "type" -u "login" -p "password" for a
// login. The line then holds the clear password: the caller wipes it after use.
#include <string>

#include "delivery/mail_message.h"

namespace qtxfs {

struct MailCommandLine {
    bool ok = false;
    std::string line;          // UTF-8, as the library reads paths and values
    ~MailCommandLine();        // wipes the line, which may hold the password
    std::u16string errorText;  // why no line could be made
};

// The line's first word, which the library also says in its EHLO.
inline constexpr char kMailHeloName[] = "QTXCOMM";

// The longest line the library is handed.
inline constexpr std::size_t kMaxMailCommandLine = 4095;

// Values are quoted, a double quote inside a value doubled, so no value can add a switch.
// Refused: a line break in any value (it would reach a header or an SMTP command), and a line
// longer than kMaxMailCommandLine bytes. Values travel whole as UTF-8, the encoding of the
// file system's names, so paths and texts in any language reach the library intact.
MailCommandLine BuildMailCommandLine(const MailMessage& inputs);

}  // namespace qtxfs
