#include "delivery/ftp_security.h"

namespace qtxfs {
namespace {

bool IsBase64Digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// A SHA-256 digest in Base64: 43 digits, with or without the one "=" of padding.
bool IsSha256Base64(std::string_view text, bool padding) {
    if (padding && text.size() == 44 && text.back() == '=') text.remove_suffix(1);
    if (text.size() != 43) return false;
    for (char c : text)
        if (!IsBase64Digit(c)) return false;
    return true;
}

}  // namespace

bool IsSshHostKeyFingerprint(std::string_view text) {
    constexpr std::string_view kPrefix = "SHA256:";
    if (text.substr(0, kPrefix.size()) == kPrefix) text.remove_prefix(kPrefix.size());
    return IsSha256Base64(text, true);
}

bool IsPinnedPublicKey(std::string_view text) {
    constexpr std::string_view kPrefix = "sha256//";
    while (true) {
        const std::size_t end = text.find(';');
        const std::string_view pin = text.substr(0, end);
        if (pin.substr(0, kPrefix.size()) != kPrefix || pin.size() != kPrefix.size() + 44 || pin.back() != '=' ||
            !IsSha256Base64(pin.substr(kPrefix.size()), true))
            return false;
        if (end == std::string_view::npos) return true;
        text.remove_prefix(end + 1);
    }
}

int UsualFtpPort(FtpProtocol protocol) {
    switch (protocol) {
        case FtpProtocol::FtpImplicitTls: return 990;
        case FtpProtocol::Sftp: return 22;
        case FtpProtocol::Ftp:
        case FtpProtocol::FtpExplicitTls: break;
    }
    return 21;
}

}  // namespace qtxfs
