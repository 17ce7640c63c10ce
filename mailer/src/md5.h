#pragma once
// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104), the digest behind CRAM-MD5.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace postlark {

using Md5Digest = std::array<uint8_t, 16>;

class Md5 {
public:
    Md5();
    void Update(std::string_view data);
    Md5Digest Final();

private:
    void Block(const uint8_t* p);
    std::array<uint32_t, 4> state_;
    uint64_t length_ = 0;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
};

Md5Digest Md5Of(std::string_view data);
Md5Digest HmacMd5(std::string_view key, std::string_view message);
// 32 lower-case hexadecimal characters; key and message end at their first NUL byte.
std::string HmacMd5Hex(std::string_view key, std::string_view message);

}  // namespace postlark
