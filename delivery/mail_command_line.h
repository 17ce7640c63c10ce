#pragma once
// The mail library's request for one e-mail, as one command line:
//   QTXCOMM -b "body" -s "subject" -f "sender" -r "first" -X "server" -P port -a "attachment"
// then -r "next" for each further recipient and -H for an HTML body.
#include <string>

namespace qtxfs {

struct MailCommandInputs {
    std::u16string server;
    int port = 25;
    std::u16string sender;
    std::u16string recipients;  // comma-separated
    std::u16string subject;
    std::u16string bodyFile;
    std::u16string attachment;
    bool isHtml = false;
};

struct MailCommandLine {
    bool ok = false;
    std::string line;         // one byte per character, as the library reads it
    std::u16string errorText;  // why no line could be made
};

// The longest line the library is handed.
inline constexpr std::size_t kMaxMailCommandLine = 4095;

// Values are quoted, a double quote inside a value doubled, so no value can add a switch.
// Refused: a line break in any value (it would reach a header or an SMTP command), and a line
// longer than kMaxMailCommandLine. Each value is cut at its first character beyond U+00FF.
MailCommandLine BuildMailCommandLine(const MailCommandInputs& inputs);

}  // namespace qtxfs
