#include "delivery/mail_command_line.h"

#include "delivery/email_address.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

bool HasLineBreak(std::u16string_view text) {
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

std::string Quoted(std::u16string_view value) {
    std::string out = "\"";
    for (char c : ToUtf8(value)) {
        if (c == '"') out += "\"\"";
        else out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

MailCommandLine BuildMailCommandLine(const MailMessage& in) {
    MailCommandLine result;
    for (std::u16string_view value : {std::u16string_view(in.server), std::u16string_view(in.sender),
                                      std::u16string_view(in.recipients), std::u16string_view(in.subject),
                                      std::u16string_view(in.bodyFile), std::u16string_view(in.attachment)}) {
        if (HasLineBreak(value)) {
            result.errorText = u"The e-mail settings hold a line break in \"" + std::u16string(value) +
                               u"\"; nothing was sent.";
            return result;
        }
    }
    const auto addresses = SplitAddressList(in.recipients, u",");
    std::string line = "QTXCOMM -b " + Quoted(in.bodyFile) + " -s " + Quoted(in.subject) + " -f " +
                       Quoted(in.sender) + " -r " + Quoted(addresses.empty() ? u"" : addresses.front()) +
                       " -X " + Quoted(in.server) + " -P " + std::to_string(in.port) + " -a " +
                       Quoted(in.attachment);
    for (std::size_t i = 1; i < addresses.size(); ++i) line += " -r " + Quoted(addresses[i]);
    if (in.isHtml) line += " -H";
    if (line.size() > kMaxMailCommandLine) {
        result.errorText = Ascii("The e-mail request is longer than " + std::to_string(kMaxMailCommandLine) +
                                 " bytes (too many recipients?); nothing was sent.");
        return result;
    }
    result.ok = true;
    result.line = std::move(line);
    return result;
}

}  // namespace qtxfs
