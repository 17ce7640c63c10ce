#include "delivery/mail_request.h"

#include <string.h>

#include "delivery/email_address.h"
#include "platform/run_control.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

bool HasLineBreak(std::u16string_view text) { return text.find_first_of(u"\r\n") != std::u16string_view::npos; }

int32_t SecurityMode(SmtpSecurity security) {
    switch (security) {
        case SmtpSecurity::StartTls: return PLK_SECURITY_STARTTLS;
        case SmtpSecurity::Tls: return PLK_SECURITY_TLS;
        case SmtpSecurity::None: break;
    }
    return PLK_SECURITY_NONE;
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
        if (HasLineBreak(value)) {
            return u"The e-mail settings hold a line break in \"" + std::u16string(value) + u"\"; nothing was sent.";
        }
    }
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
    server_ = ToUtf8(server);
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
