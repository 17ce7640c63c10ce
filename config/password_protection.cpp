// BF_set_key and BF_cfb64_encrypt are deprecated in OpenSSL 3 in favour of EVP, whose Blowfish
// lives in the legacy provider that may not be loaded; the low-level calls need no provider.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "config/password_protection.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <algorithm>

#include "config/base64.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

std::string Blowfish(std::string_view in, const PasswordKey& key, int direction) {
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.key.size()), key.key.data());
    unsigned char iv[PasswordKey::kIvLength];
    std::copy(key.iv.begin(), key.iv.end(), iv);
    int position = 0;
    std::string out(in.size(), '\0');
    BF_cfb64_encrypt(reinterpret_cast<const unsigned char*>(in.data()), reinterpret_cast<unsigned char*>(out.data()),
                     static_cast<long>(in.size()), &schedule, iv, &position, direction);
    OPENSSL_cleanse(&schedule, sizeof schedule);
    return out;
}

}  // namespace

std::u16string ProtectPassword(std::u16string_view clearPassword, const PasswordKey& key) {
    std::string utf8 = ToUtf8(clearPassword);
    std::string plain;
    plain.reserve(utf8.size() + 1);
    plain.append(utf8).push_back('\0');  // the terminator is enciphered too
    OPENSSL_cleanse(utf8.data(), utf8.size());
    std::string cipher = Blowfish(plain, key, BF_ENCRYPT);
    OPENSSL_cleanse(plain.data(), plain.size());
    return FromSingleByte(Base64Encode(cipher));
}

std::u16string UnprotectPassword(std::u16string_view storedForm, const PasswordKey& key) {
    const std::string cipher = Base64Decode(ToSingleByte(storedForm));
    std::string plain = Blowfish(cipher, key, BF_DECRYPT);
    const std::string_view bytes(plain.c_str());
    // A byte sequence that is not UTF-8 is a single-byte password an older installation stored.
    std::u16string password = IsUtf8(bytes) ? FromUtf8(bytes) : FromSingleByte(bytes);
    OPENSSL_cleanse(plain.data(), plain.size());
    return password;
}

}  // namespace qtxfs
