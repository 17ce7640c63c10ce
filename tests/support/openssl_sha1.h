/*
 * Computes a SHA-1 digest through OpenSSL's EVP interface as upper-case UTF-16 hex. Use one object
 * per digest: Update takes the data in pieces, then Text ends the calculation.
 */
#pragma once
// Reference SHA-1 from OpenSSL, for tests only.
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <string>

namespace qtxfs::test {

class ReferenceSha1 {
public:
    ReferenceSha1() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha1(), nullptr); }
    void Update(const void* data, std::size_t length) { EVP_DigestUpdate(ctx_.get(), data, length); }
    std::u16string Text() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        // Finalises the context, so Text is called once. len becomes 20, which gives 40
        // characters.
        EVP_DigestFinal_ex(ctx_.get(), md, &len);
        std::u16string text;
        char hex[3];
        for (unsigned i = 0; i < len; ++i) {
            std::snprintf(hex, sizeof hex, "%02X", md[i]);
            text += char16_t(hex[0]);
            text += char16_t(hex[1]);
        }
        return text;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

}  // namespace qtxfs::test
