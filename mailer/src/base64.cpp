#include "base64.h"

#include <array>
#include <cstdint>

namespace postlark {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kPadding = 64;
constexpr int kInvalid = -1;

constexpr std::array<int, 256> MakeDecodeTable() {
    std::array<int, 256> table{};
    for (auto& v : table) v = kInvalid;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    table['='] = kPadding;
    return table;
}
constexpr auto kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(std::string_view data) {
    std::string out;
    out.reserve(Base64EncodedLength(data.size()));
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8 |
                           static_cast<unsigned char>(data[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = data.size() - i;
    if (rest > 0) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << 16;
        if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
    out.clear();
    const size_t groups = text.size() / 4;
    if (text.size() >= 2 && text[0] == '+' && text[1] == ' ') text.remove_prefix(2);
    if (text.empty()) return false;
    for (size_t g = 0; g < groups && g * 4 + 4 <= text.size(); ++g) {
        int v[4];
        for (int k = 0; k < 4; ++k) v[k] = kDecode[static_cast<unsigned char>(text[g * 4 + static_cast<size_t>(k)])];
        if (v[0] < 0 || v[0] == kPadding || v[1] < 0 || v[1] == kPadding || v[2] < 0 || v[3] < 0) return false;
        const uint32_t bits = static_cast<uint32_t>(v[0]) << 18 | static_cast<uint32_t>(v[1]) << 12 |
                              static_cast<uint32_t>(v[2] == kPadding ? 0 : v[2]) << 6 |
                              static_cast<uint32_t>(v[3] == kPadding ? 0 : v[3]);
        out += static_cast<char>(bits >> 16 & 0xFF);
        if (v[2] == kPadding) continue;
        out += static_cast<char>(bits >> 8 & 0xFF);
        if (v[3] == kPadding) continue;
        out += static_cast<char>(bits & 0xFF);
    }
    return true;
}

}  // namespace postlark
