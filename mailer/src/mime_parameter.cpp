#include "mime_parameter.h"

#include <vector>

#include "text_bytes.h"

namespace postlark {
namespace {

constexpr size_t kPlainValueLimit = 900;
constexpr size_t kSectionLimit = 60;  // encoded characters per continuation line

bool IsAttributeChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
}

// Quotes and backslashes are escaped when the value is quoted: counted twice, so a value of
// them cannot take the quoted line past the line limit.
size_t QuotedLength(std::string_view value) {
    size_t length = value.size();
    for (const char c : value) length += (c == '"' || c == '\\') ? 1 : 0;
    return length;
}

bool IsPlain(std::string_view value) {
    if (QuotedLength(value) > kPlainValueLimit) return false;
    // Some readers decode RFC 2047 encoded-words even inside a quoted parameter, and would show
    // a name such as "=?UTF-8?B?ZXZpbC5leGU=?=.bin" as another one ("evil.exe.bin"). Encoded
    // as RFC 2231, its "=" and "?" travel as %3D and %3F and no reader sees an encoded-word.
    if (value.find("=?") != std::string_view::npos) return false;
    for (const char c : value) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace

std::string QuotedString(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string MimeParameter(std::string_view attribute, std::string_view value) {
    if (IsPlain(value)) return "\n\t" + std::string(attribute) + "=" + QuotedString(value);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::vector<std::string> sections(1);
    for (const char c : value) {
        std::string piece;
        if (IsAttributeChar(c)) {
            piece = c;
        } else {
            const auto u = static_cast<unsigned char>(c);
            piece = {'%', kHex[u >> 4], kHex[u & 15]};
        }
        if (sections.back().size() + piece.size() > kSectionLimit) sections.emplace_back();
        sections.back() += piece;
    }
    const std::string charset = IsValidUtf8(value) ? "utf-8''" : "iso-8859-1''";
    if (sections.size() == 1) return "\n\t" + std::string(attribute) + "*=" + charset + sections[0];
    std::string out;
    for (size_t i = 0; i < sections.size(); ++i) {
        out += "\n\t" + std::string(attribute) + "*" + std::to_string(i) + "*=" + (i == 0 ? charset : "") +
               sections[i] + (i + 1 < sections.size() ? ";" : "");
    }
    return out;
}

}  // namespace postlark
