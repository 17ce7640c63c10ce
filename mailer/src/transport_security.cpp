#include "transport_security.h"

#include <strings.h>

#include <cctype>

#include "postlark.h"

namespace postlark {

bool IsSecurityMode(int32_t mode) {
    return mode == PLK_SECURITY_NONE || mode == PLK_SECURITY_STARTTLS || mode == PLK_SECURITY_TLS;
}

std::optional<int32_t> ParseSecurityMode(const char* text) {
    static constexpr struct {
        const char* name;
        const char* digit;
        int32_t mode;
    } kModes[] = {
        {"none", "0", PLK_SECURITY_NONE}, {"starttls", "1", PLK_SECURITY_STARTTLS}, {"tls", "2", PLK_SECURITY_TLS}};
    if (!text) return std::nullopt;
    for (const auto& m : kModes) {
        if (::strcasecmp(text, m.name) == 0 || std::string_view(text) == m.digit) return m.mode;
    }
    return std::nullopt;
}

std::optional<std::string> NormalizeFingerprint(const char* text) {
    std::string digits;
    for (const char* p = text; p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ':' || c == ' ') continue;
        if (!std::isxdigit(c)) return std::nullopt;
        digits += static_cast<char>(std::toupper(c));
    }
    if (!digits.empty() && digits.size() != 64) return std::nullopt;
    return digits;
}

std::string FormatFingerprint(const std::string& digits) {
    std::string text;
    for (size_t i = 0; i < digits.size(); i += 2) {
        if (i > 0) text += ':';
        text += digits.substr(i, 2);
    }
    return text;
}

}  // namespace postlark
