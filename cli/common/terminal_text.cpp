#include "cli/common/terminal_text.h"

namespace qtxfs::cli {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendEscape(std::string& out, const char* prefix, unsigned char value) {
    out += prefix;
    out += kHexDigits[value >> 4];
    out += kHexDigits[value & 0x0F];
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The length of the well-formed UTF-8 sequence of two or more bytes at the start of text, or 0.
// Overlong forms, surrogates and values beyond U+10FFFF are not well-formed.
std::size_t MultiByteLength(std::string_view text) {
    const auto at = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    const unsigned char lead = at(0);
    if (InRange(lead, 0xC2, 0xDF)) return InRange(at(1), 0x80, 0xBF) ? 2 : 0;
    // The second byte's range depends on the lead (no overlong forms, no surrogates).
    unsigned char low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (!InRange(at(1), low, high)) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!InRange(at(i), 0x80, 0xBF)) return 0;
    return length;
}

}  // namespace

std::string TerminalSafeText(std::string_view text, LineBreaks lineBreaks) {
    std::string out;
    out.reserve(text.size());
    const bool keepLines = lineBreaks == LineBreaks::Keep;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            const bool lineFeed = byte == '\n';
            const bool crBeforeLf = byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            const bool shown =
                (byte >= 0x20 && byte != 0x7F) || byte == '\t' || (keepLines && (lineFeed || crBeforeLf));
            if (shown)
                out += static_cast<char>(byte);
            else
                AppendEscape(out, "\\x", byte);
            ++i;
            continue;
        }
        const std::size_t length = MultiByteLength(text.substr(i));
        if (length == 0) {
            AppendEscape(out, "\\x", byte);  // a stray or broken byte, one at a time
            ++i;
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // C1: the second byte is the code point itself (C2 80 is U+0080).
            AppendEscape(out, "\\u00", static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace qtxfs::cli
