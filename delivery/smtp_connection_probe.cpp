#include "delivery/smtp_connection_probe.h"

#include <postlark.h>
#include <string.h>

#include "delivery/mail_command_line.h"
#include "delivery/mail_library_use.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// The same reading as the request line's -T switch.
int32_t SecurityMode(int security) {
    return security == 1 ? PLK_SECURITY_STARTTLS : security == 2 ? PLK_SECURITY_TLS : PLK_SECURITY_NONE;
}

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The library keeps the transport security for every later call, and a later request line
// without -T would inherit it.
class TransportSecurityScope {
public:
    int32_t Set(int security, const std::string& caFile, const std::string& fingerprint) {
        return PLK_SetTransportSecurity(SecurityMode(security), OrNull(caFile), OrNull(fingerprint));
    }
    ~TransportSecurityScope() { PLK_SetTransportSecurity(PLK_SECURITY_NONE, nullptr, nullptr); }
};

class Initialized {
public:
    Initialized() : ok_(PLK_Initialize() >= 0) {}
    ~Initialized() {
        if (ok_) PLK_Cleaup();
    }
    Initialized(const Initialized&) = delete;
    Initialized& operator=(const Initialized&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_;
};

struct WipedUtf8 {
    std::string text;
    ~WipedUtf8() { ::explicit_bzero(text.data(), text.size()); }
};

bool Failed(std::int32_t code, std::u16string& errorText) {
    errorText = MailLibraryErrorText(code);
    if (errorText.empty()) errorText = u"The mail library gave an unknown code " + Ascii(std::to_string(code)) + u".";
    return false;
}

}  // namespace

bool ProbeSmtpConnection(std::u16string_view server, int port, const SmtpAccount& account, std::u16string& errorText,
                         RunControl* control) {
    MailLibraryTurn turn(control);
    if (!turn.Held()) {
        errorText = u"Cancelled while the mail library was busy.";
        return false;
    }
    Initialized library;
    if (!library.Ok()) {
        errorText = u"The mail library could not be started.";
        return false;
    }
    MailCancelHook hook(control);
    TransportSecurityScope security;
    if (std::int32_t rc = security.Set(static_cast<std::int32_t>(account.security), ToUtf8(account.caFile),
                                       ToUtf8(account.fingerprint)))
        return Failed(rc, errorText);

    const std::string host = ToUtf8(server);
    std::int32_t rc = 0;
    if (account.authType == SmtpAuthType::None) {
        rc = PLK_TestConnection(host.c_str(), port, kMailHeloName, nullptr, nullptr, nullptr);
    } else {
        WipedUtf8 password;
        if (account.passwordPlain) {
            std::u16string plain = account.passwordPlain();
            password.text = ToUtf8(plain);
            ::explicit_bzero(plain.data(), plain.size() * sizeof(char16_t));
        }
        rc = PLK_TestConnection(host.c_str(), port, kMailHeloName, ToUtf8(SmtpAuthTypeName(account.authType)).c_str(),
                                ToUtf8(account.login).c_str(), password.text.c_str());
    }
    if (rc != 0) return Failed(rc, errorText);
    return true;
}

}  // namespace qtxfs
