#pragma once
// HMAC-MD5 (RFC 2104), the digest behind CRAM-MD5, from the TLS library's crypto.
#include <string>
#include <string_view>

namespace postlark {

// 32 lower-case hexadecimal characters; key and message end at their first NUL byte.
std::string HmacMd5Hex(std::string_view key, std::string_view message);

}  // namespace postlark
