// Any bytes through the mail library's MIME encoders, decoded back here. Base64 gives the bytes
// back; encoded-words, header fields and MIME parameters give the value back; and every header
// line stays a header line: printable ASCII, at most the line limit, continuation lines that
// start with white space and hold more than white space.
#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>
#include <vector>

#include "base64.h"
#include "header_field.h"
#include "mime_parameter.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace postlark;

bool IsWsp(char c) { return c == ' ' || c == '\t'; }

std::string_view LeftTrimmed(std::string_view text) {
    while (!text.empty() && IsWsp(text.front())) text.remove_prefix(1);
    return text;
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

// Encoded-words "=?charset?B?...?=" separated by single blanks, decoded and joined.
std::optional<std::string> DecodedWords(std::string_view text) {
    if (text.empty()) return std::string();
    std::string value;
    for (const std::string_view word : Split(text, " ")) {
        if (word.size() > 75) return std::nullopt;
        std::string_view rest = word;
        bool known = false;
        for (const std::string_view prefix : {"=?UTF-8?B?", "=?ISO-8859-1?B?"}) {
            if (rest.substr(0, prefix.size()) != prefix) continue;
            rest.remove_prefix(prefix.size());
            known = true;
            break;
        }
        if (!known || rest.size() < 2 || rest.substr(rest.size() - 2) != "?=") return std::nullopt;
        rest.remove_suffix(2);
        std::string bytes;
        if (!rest.empty() && !Base64Decode(rest, bytes)) return std::nullopt;
        value += bytes;
    }
    return value;
}

// The lines of a field as the message carries them; the field unfolded (line ends removed).
std::string CheckedAndUnfolded(std::string_view field, std::string_view name) {
    FUZZ_CHECK(field.substr(0, name.size() + 1) == std::string(name) + ":");
    FUZZ_CHECK(!field.empty() && field.back() == '\n');
    field.remove_suffix(1);
    std::string unfolded;
    bool first = true;
    for (const std::string_view line : Split(field, "\n")) {
        FUZZ_CHECK(line.size() <= kLineLimit);
        for (const char c : line) FUZZ_CHECK((c >= 0x20 && c <= 0x7E) || c == '\t');
        if (!first) {
            FUZZ_CHECK(!line.empty() && IsWsp(line.front()));
            FUZZ_CHECK(!LeftTrimmed(line).empty());
        }
        first = false;
        unfolded += line;
    }
    return unfolded;
}

// A field's value is written as it is, or as encoded-words of the value without its leading
// white space.
void CheckFieldValue(const std::string& unfoldedValue, std::string_view value) {
    if (unfoldedValue == value) return;
    const auto decoded = DecodedWords(unfoldedValue);
    FUZZ_CHECK(decoded.has_value());
    FUZZ_CHECK(*decoded == LeftTrimmed(value));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// "\n\tname=\"...\"" or RFC 2231 sections "\n\tname*=cs''..." / "\n\tname*0*=cs''...;\n\tname*1*=...".
std::optional<std::string> DecodedParameter(std::string_view text, std::string_view attribute) {
    if (text.substr(0, 2) != "\n\t") return std::nullopt;
    const std::vector<std::string_view> lines = Split(text.substr(2), "\n\t");
    for (const std::string_view line : lines) FUZZ_CHECK(line.size() + 1 <= kLineLimit);
    const std::string quotedHead = std::string(attribute) + "=\"";
    if (lines.size() == 1 && lines[0].substr(0, quotedHead.size()) == quotedHead) {
        std::string_view rest = lines[0].substr(quotedHead.size());
        std::string value;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '"') return i + 1 == rest.size() ? std::optional(value) : std::nullopt;
            if (rest[i] == '\\' && ++i == rest.size()) return std::nullopt;
            value += rest[i];
        }
        return std::nullopt;
    }
    std::string encoded;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        const std::string head =
            std::string(attribute) + "*" + (lines.size() == 1 ? "" : std::to_string(i) + "*") + "=";
        if (line.substr(0, head.size()) != head) return std::nullopt;
        line.remove_prefix(head.size());
        if (i == 0) {
            const std::size_t quotes = line.find("''");
            if (quotes == std::string_view::npos) return std::nullopt;
            const std::string_view charset = line.substr(0, quotes);
            if (charset != "utf-8" && charset != "iso-8859-1") return std::nullopt;
            line.remove_prefix(quotes + 2);
        }
        if (i + 1 < lines.size()) {
            if (line.empty() || line.back() != ';') return std::nullopt;
            line.remove_suffix(1);
        }
        encoded += line;
    }
    return PercentDecoded(encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string name = input.ConsumeRandomLengthString(64);
    const std::string value = input.ConsumeRemainingBytesAsString();

    std::string bytes;
    if (!value.empty()) {
        FUZZ_CHECK(Base64Decode(Base64Encode(value), bytes));
        FUZZ_CHECK(bytes == value);
    }

    const std::string words = EncodedWords(value);
    const auto decoded = DecodedWords(words);
    FUZZ_CHECK(decoded.has_value());
    FUZZ_CHECK(*decoded == value);

    for (const std::string_view attribute : {"name", "filename"}) {
        const auto parameter = DecodedParameter(MimeParameter(attribute, value), attribute);
        FUZZ_CHECK(parameter.has_value());
        FUZZ_CHECK(*parameter == value);
    }

    if (!IsValidFieldName(name)) return 0;
    const std::string head = name + ": ";
    // A field is refused only when even its encoded form cannot fit a line: with a name of a
    // usual length every value fits.
    const bool usualName = name.size() < 60;
    const auto plainField = HeaderField(name, value);
    FUZZ_CHECK(plainField.has_value() || !usualName);
    if (plainField) CheckFieldValue(CheckedAndUnfolded(*plainField, name).substr(head.size()), value);
    const auto addressField = AddressHeaderField(name, value);
    FUZZ_CHECK(addressField.has_value() || !usualName);
    if (addressField) CheckedAndUnfolded(*addressField, name);
    if (const auto tagField = TagField(name + ":" + value)) CheckedAndUnfolded(*tagField, name);
    return 0;
}
