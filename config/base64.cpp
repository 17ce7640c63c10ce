#include "config/base64.h"

#include <openssl/evp.h>

namespace qtxfs {
namespace {

bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

// OpenSSL's coder, the one the mail library uses too; only the lenient reading is ours.
std::string Base64Encode(std::string_view bytes) {
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');  // EVP_EncodeBlock adds a NUL
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    bool padded = false;
    for (char c : text) {
        if (c == '=') {
            padded = true;  // closes the group in hand; what follows is not part of the value
            break;
        }
        if (InAlphabet(c)) clean.push_back(c);
    }
    const std::size_t rest = clean.size() % 4;
    // A closed group of two characters gives one byte, of three two; one cut short gives nothing.
    const std::size_t restBytes = padded && rest >= 2 ? rest - 1 : 0;
    if (rest != 0) clean.append(4 - rest, 'A');
    std::string out(clean.size() / 4 * 3, '\0');
    if (!clean.empty() &&
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size())) < 0)
        return {};
    out.resize((clean.size() / 4 - (rest != 0 ? 1 : 0)) * 3 + restBytes);
    return out;
}

}  // namespace qtxfs
