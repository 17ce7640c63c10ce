#include "delivery/mail_command_line.h"

#include <string.h>

#include "delivery/email_address.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

bool HasLineBreak(std::u16string_view text) { return text.find_first_of(u"\r\n") != std::u16string_view::npos; }

// Sized up front and its UTF-8 copy wiped, as the value may be the password.
std::string Quoted(std::u16string_view value) {
    std::string utf8 = ToUtf8(value);
    std::string out;
    out.reserve(2 * utf8.size() + 2);
    out.push_back('"');
    for (char c : utf8) {
        if (c == '"')
            out += "\"\"";
        else
            out.push_back(c);
    }
    out.push_back('"');
    ::explicit_bzero(utf8.data(), utf8.size());
    return out;
}

// Grows without reallocating, so that no copy of the password is left behind in freed memory.
void Append(std::string& line, std::string_view text) {
    if (line.size() + text.size() > line.capacity()) line.reserve(2 * (line.size() + text.size()));
    line += text;
}

void Wipe(std::string& text) { ::explicit_bzero(text.data(), text.size()); }

std::string SecurityMode(int security) { return security == 1 ? "starttls" : security == 2 ? "tls" : "none"; }

}  // namespace

MailCommandLine::~MailCommandLine() { Wipe(line); }

MailCommandLine BuildMailCommandLine(const MailMessage& in) {
    MailCommandLine result;
    const SmtpAccount& account = in.account;
    for (std::u16string_view value :
         {std::u16string_view(in.server), std::u16string_view(in.sender), std::u16string_view(in.recipients),
          std::u16string_view(in.subject), std::u16string_view(in.bodyFile), std::u16string_view(in.attachment),
          SmtpAuthTypeName(account.authType), std::u16string_view(account.login), std::u16string_view(account.caFile),
          std::u16string_view(account.fingerprint)}) {
        if (HasLineBreak(value)) {
            result.errorText =
                u"The e-mail settings hold a line break in \"" + std::u16string(value) + u"\"; nothing was sent.";
            return result;
        }
    }
    const auto addresses = SplitAddressList(in.recipients, u",");
    std::string line = std::string(kMailHeloName) + " -b " + Quoted(in.bodyFile) + " -s " + Quoted(in.subject) +
                       " -f " + Quoted(in.sender) + " -r " + Quoted(addresses.empty() ? u"" : addresses.front()) +
                       " -X " + Quoted(in.server) + " -P " + std::to_string(in.port) + " -a " + Quoted(in.attachment);
    for (std::size_t i = 1; i < addresses.size(); ++i) line += " -r " + Quoted(addresses[i]);
    if (in.isHtml) line += " -H";
    if (account.security != SmtpSecurity::None) {
        line += " -T " + SecurityMode(static_cast<int>(account.security));
        if (!account.caFile.empty()) line += " -C " + Quoted(account.caFile);
        if (!account.fingerprint.empty()) line += " -K " + Quoted(account.fingerprint);
    }
    if (account.authType != SmtpAuthType::None) {
        line += " -h " + Quoted(SmtpAuthTypeName(account.authType)) + " -u " + Quoted(account.login);
        std::u16string password = account.passwordPlain ? account.passwordPlain() : std::u16string();
        std::string quoted = Quoted(password);
        ::explicit_bzero(password.data(), password.size() * sizeof(char16_t));
        Append(line, " -p ");
        Append(line, quoted);
        Wipe(quoted);
    }
    if (line.size() > kMaxMailCommandLine) {
        Wipe(line);
        result.errorText = Ascii("The e-mail request is longer than " + std::to_string(kMaxMailCommandLine) +
                                 " bytes (too many recipients?); nothing was sent.");
        return result;
    }
    result.ok = true;
    result.line = std::move(line);
    return result;
}

}  // namespace qtxfs
