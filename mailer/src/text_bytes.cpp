#include "text_bytes.h"

namespace postlark {

bool HasHighBytes(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

bool IsValidUtf8(std::string_view text) {
    Utf8Validator validator;
    validator.Feed(text);
    return validator.Valid();
}

void Utf8Validator::Feed(std::string_view bytes) {
    for (const char ch : bytes) {
        if (!valid_) return;
        const auto c = static_cast<unsigned char>(ch);
        if (pending_ > 0) {
            if (c < lowest_ || c > highest_) {
                valid_ = false;
                return;
            }
            --pending_;
            lowest_ = 0x80;
            highest_ = 0xBF;
            continue;
        }
        if (c < 0x80) continue;
        if (c >= 0xC2 && c <= 0xDF) {
            pending_ = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            pending_ = 2;
            if (c == 0xE0) lowest_ = 0xA0;   // overlong
            if (c == 0xED) highest_ = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            pending_ = 3;
            if (c == 0xF0) lowest_ = 0x90;   // overlong
            if (c == 0xF4) highest_ = 0x8F;  // beyond U+10FFFF
        } else {
            valid_ = false;
        }
    }
}

}  // namespace postlark
