#include "delivery/mail_request.h"

#include <string.h>

#include "delivery/email_address.h"
#include "delivery/host_name.h"
#include "platform/run_control.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// A line break would reach a header or an SMTP command; U+0000 would end the value early in
// the C string the library reads, dropping what follows.
bool HasBreakingCharacter(std::u16string_view text) {
    return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

int32_t SecurityMode(SmtpSecurity security) {
    switch (security) {
        case SmtpSecurity::StartTls: return PLK_SECURITY_STARTTLS;
        case SmtpSecurity::Tls: return PLK_SECURITY_TLS;
        case SmtpSecurity::None: break;
    }
    return PLK_SECURITY_NONE;
}

// A value shown in a refusal: its line breaks and U+0000 as escapes, so the text stays one
// readable line.
std::u16string VisibleControls(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'\r')
            out += u"\\r";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\0')
            out += u"\\0";
        else
            out.push_back(c);
    }
    return out;
}

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

int32_t StopWhenCancelled(void* context) { return static_cast<RunControl*>(context)->Checkpoint() ? 0 : 1; }

// The clear password in UTF-8, with the UTF-16 copy it came from wiped.
std::string PasswordUtf8(const SmtpAccount& account) {
    if (!account.passwordPlain) return {};
    std::u16string plain = account.passwordPlain();
    std::string utf8 = ToUtf8(plain);
    ::explicit_bzero(plain.data(), plain.size() * sizeof(char16_t));
    return utf8;
}

}  // namespace

std::u16string MailMessageRefusal(const MailMessage& in) {
    const SmtpAccount& account = in.account;
    for (std::u16string_view value :
         {std::u16string_view(in.server), std::u16string_view(in.sender), std::u16string_view(in.recipients),
          std::u16string_view(in.subject), std::u16string_view(in.bodyFile), std::u16string_view(in.attachment),
          std::u16string_view(account.login), std::u16string_view(account.caFile),
          std::u16string_view(account.fingerprint)}) {
        if (HasBreakingCharacter(value)) {
            return u"The e-mail settings hold a line break or the character U+0000 in \"" + VisibleControls(value) +
                   u"\"; nothing was sent.";
        }
    }
    if (std::u16string refusal = AsciiHostName(in.server).error; !refusal.empty())
        return refusal + u" Nothing was sent.";
    return {};
}

MailRequest::MailRequest(const MailMessage& message, RunControl* control) {
    FillConnection(message.server, message.port, message.account, control);
    sender_ = ToUtf8(message.sender);
    subject_ = ToUtf8(message.subject);
    bodyFile_ = ToUtf8(message.bodyFile);
    attachment_ = ToUtf8(message.attachment);
    for (const auto& address : SplitAddressList(message.recipients, u",")) recipients_.push_back(ToUtf8(address));
    for (const auto& address : recipients_) to_.push_back(address.c_str());
    request_.From = sender_.c_str();
    request_.Subject = subject_.c_str();
    request_.BodyFile = bodyFile_.c_str();
    request_.ToCount = static_cast<uint32_t>(to_.size());
    request_.To = to_.data();
    request_.Flags |= message.isHtml ? PLK_FLAG_HTML_BODY : 0u;
    // A server that announces its size limit refuses a larger sub-file before it is uploaded.
    request_.Flags |= PLK_FLAG_DECLARE_SIZE;
    if (!attachment_.empty()) {
        attachmentList_ = attachment_.c_str();
        request_.AttachmentCount = 1;
        request_.Attachments = &attachmentList_;
    }
}

MailRequest::MailRequest(std::u16string_view server, int port, const SmtpAccount& account, RunControl* control) {
    FillConnection(server, port, account, control);
}

MailRequest::~MailRequest() { ::explicit_bzero(password_.data(), password_.size()); }

void MailRequest::FillConnection(std::u16string_view server, int port, const SmtpAccount& account,
                                 RunControl* control) {
    request_.StructSize = sizeof request_;
    // The name in its IDNA form; a name that has none stays as given, so the library's lookup
    // fails on the name the user wrote rather than on a shortened one.
    HostName host = AsciiHostName(server);
    server_ = host.error.empty() ? std::move(host.ascii) : ToUtf8(server);
    request_.Server = server_.c_str();
    request_.Port = port;
    request_.HeloDomain = kMailHeloName;
    request_.Security = SecurityMode(account.security);
    request_.Flags = account.allowPlainAuth ? PLK_FLAG_ALLOW_PLAIN_AUTH : 0u;
    if (request_.Security != PLK_SECURITY_NONE) {
        caFile_ = ToUtf8(account.caFile);
        fingerprint_ = ToUtf8(account.fingerprint);
        request_.CaFile = OrNull(caFile_);
        request_.Fingerprint = OrNull(fingerprint_);
    }
    if (account.authType != SmtpAuthType::None) {
        authType_ = ToUtf8(SmtpAuthTypeName(account.authType));
        login_ = ToUtf8(account.login);
        password_ = PasswordUtf8(account);
        if (password_.find('\0') != std::string::npos)
            refusal_ = u"The password holds the character U+0000; nothing was sent.";
        request_.AuthType = authType_.c_str();
        request_.User = login_.c_str();
        request_.Password = password_.c_str();
    }
    if (control) {
        request_.CancelCheck = StopWhenCancelled;
        request_.CancelContext = control;
    }
}

}  // namespace qtxfs
