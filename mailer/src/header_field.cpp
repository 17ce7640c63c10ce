#include "header_field.h"

#include <optional>

#include "base64.h"
#include "text_bytes.h"

namespace postlark {
namespace {

constexpr size_t kEncodedWordLimit = 75;
constexpr size_t kLongestFieldName = kLineLimit - 2 - kEncodedWordLimit;

bool IsWsp(char c) { return c == ' ' || c == '\t'; }

// head + value folded before white space; nullopt when some piece is too long for a line.
std::optional<std::string> Folded(std::string_view head, std::string_view value) {
    std::string out(head);
    size_t lineLength = out.size();
    bool first = true;
    for (size_t i = 0; i < value.size();) {
        size_t j = i;
        while (j < value.size() && IsWsp(value[j])) ++j;
        const bool hasWord = j < value.size();
        while (j < value.size() && !IsWsp(value[j])) ++j;
        const std::string_view segment = value.substr(i, j - i);
        // A fold goes only before white space that a word follows: a continuation line of
        // white space alone could read as the empty line that ends the header.
        if (!first && hasWord && IsWsp(segment[0]) && lineLength + segment.size() > kFoldWidth) {
            out += '\n';
            lineLength = 0;
        }
        out += segment;
        lineLength += segment.size();
        if (lineLength > kLineLimit) return std::nullopt;
        first = false;
        i = j;
    }
    if (lineLength > kLineLimit) return std::nullopt;
    out += '\n';
    return out;
}

bool NeedsEncoding(std::string_view value) {
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x7F || (u < 0x20 && c != '\t')) return true;
    }
    return false;
}

// The value as encoded-words only. Each word is short, so this folds whenever the head leaves
// room for one word on the first line.
std::optional<std::string> EncodedField(std::string_view head, std::string_view value) {
    std::string trimmedHead(head);
    if (!trimmedHead.empty() && trimmedHead.back() != ' ') trimmedHead += ' ';
    while (!value.empty() && IsWsp(value.front())) value.remove_prefix(1);
    return Folded(trimmedHead, EncodedWords(value));
}

std::optional<std::string> Field(std::string_view head, std::string_view value) {
    if (!NeedsEncoding(value)) {
        if (auto folded = Folded(head, value)) return folded;
    }
    return EncodedField(head, value);
}

}  // namespace

std::string EncodedWords(std::string_view value) {
    const bool utf8 = IsValidUtf8(value);
    const std::string prefix = std::string("=?") + (utf8 ? "UTF-8" : "ISO-8859-1") + "?B?";
    const size_t room = kEncodedWordLimit - prefix.size() - 2;
    const size_t bytesPerWord = room / 4 * 3;
    std::string out;
    for (size_t i = 0; i < value.size();) {
        size_t n = std::min(bytesPerWord, value.size() - i);
        // Never part a UTF-8 sequence: each word must decode on its own.
        while (utf8 && n > 0 && i + n < value.size() && (static_cast<unsigned char>(value[i + n]) & 0xC0) == 0x80) --n;
        if (!out.empty()) out += ' ';
        out += prefix + Base64Encode(value.substr(i, n)) + "?=";
        i += n;
    }
    return out;
}

std::optional<std::string> HeaderField(std::string_view name, std::string_view value) {
    return Field(std::string(name) + ": ", value);
}

std::optional<std::string> AddressHeaderField(std::string_view name, std::string_view value) {
    const size_t open = value.rfind('<');
    if (!NeedsEncoding(value) || open == std::string_view::npos || value.back() != '>' ||
        NeedsEncoding(value.substr(open))) {
        return HeaderField(name, value);
    }
    std::string_view phrase = value.substr(0, open);
    while (!phrase.empty() && IsWsp(phrase.back())) phrase.remove_suffix(1);
    const std::string head = std::string(name) + ": ";
    std::string encoded = phrase.empty() ? std::string() : EncodedWords(phrase) + " ";
    if (auto folded = Folded(head, encoded + std::string(value.substr(open)))) return folded;
    return EncodedField(head, value);
}

std::optional<std::string> TagField(std::string_view tag) {
    const size_t colon = tag.find(':');
    return Field(tag.substr(0, colon + 1), tag.substr(colon + 1));
}

bool IsValidFieldName(std::string_view name) {
    if (name.empty() || name.size() > kLongestFieldName) return false;
    for (const char c : name) {
        if (c < 33 || c > 126 || c == ':') return false;
    }
    return true;
}

}  // namespace postlark
