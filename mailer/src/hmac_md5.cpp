#include "hmac_md5.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace postlark {

std::string HmacMd5Hex(std::string_view key, std::string_view message) {
    key = key.substr(0, key.find('\0'));
    message = message.substr(0, message.find('\0'));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length)) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace postlark
