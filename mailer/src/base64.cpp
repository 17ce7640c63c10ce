#include "base64.h"

#include <openssl/evp.h>

namespace postlark {
namespace {

bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string Base64Encode(std::string_view data) {
    std::string out(Base64EncodedLength(data.size()) + 1, '\0');  // EVP_EncodeBlock adds a NUL
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
    out.clear();
    const size_t groups = text.size() / 4;
    if (text.size() >= 2 && text[0] == '+' && text[1] == ' ') text.remove_prefix(2);
    if (text.empty()) return false;
    for (size_t g = 0; g < groups && g * 4 + 4 <= text.size(); ++g) {
        char group[4];
        text.copy(group, 4, g * 4);
        if (!InAlphabet(group[0]) || !InAlphabet(group[1])) return false;
        if (!InAlphabet(group[2]) && group[2] != '=') return false;
        if (!InAlphabet(group[3]) && group[3] != '=') return false;
        // Padding is judged here; the group goes to the decoder with zero bits in its place.
        const size_t bytes = group[2] == '=' ? 1 : group[3] == '=' ? 2 : 3;
        for (char& c : group) {
            if (c == '=') c = 'A';
        }
        unsigned char decoded[4];
        if (EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(group), 4) != 3) return false;
        out.append(reinterpret_cast<const char*>(decoded), bytes);
    }
    return true;
}

}  // namespace postlark
