#pragma once
// What the caller asked of the connection's security: the mode, a CA file and a pinned
// certificate fingerprint.
#include <cstdint>
#include <optional>
#include <string>

namespace postlark {

struct TransportSecurity {
    int32_t mode = 0;         // PLK_SECURITY_NONE, _STARTTLS or _TLS
    std::string caFile;       // empty: the system's trust store only
    std::string fingerprint;  // 64 upper-case hex digits, or empty: no pin
};

bool IsSecurityMode(int32_t mode);

// "none", "starttls", "tls" in any letter case, or the digits 0, 1, 2.
std::optional<int32_t> ParseSecurityMode(const char* text);

// 64 hexadecimal digits, optionally separated by colons or blanks, in any letter case, become
// 64 upper-case digits; an empty text stays empty; anything else gives nothing.
std::optional<std::string> NormalizeFingerprint(const char* text);

// Upper-case hex pairs joined by colons, as certificate tools print fingerprints.
std::string FormatFingerprint(const std::string& digits);

}  // namespace postlark
