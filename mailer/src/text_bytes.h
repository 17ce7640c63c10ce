#pragma once
// Byte-level facts about 8-bit text that decide how it is labelled and encoded.
#include <string_view>

namespace postlark {

bool HasHighBytes(std::string_view text);
// Well-formed UTF-8 (no overlong forms, surrogates or code points beyond U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Charset label of text with high bytes: UTF-8 when it is valid UTF-8, else ISO-8859-1, so
// callers that pass single-byte text keep being understood.
inline const char* CharsetOf(std::string_view text) { return IsValidUtf8(text) ? "UTF-8" : "ISO-8859-1"; }

// Incremental UTF-8 check for text that arrives in pieces.
class Utf8Validator {
public:
    void Feed(std::string_view bytes);
    // True when everything fed so far is valid and no sequence is left open.
    bool Valid() const { return valid_ && pending_ == 0; }

private:
    bool valid_ = true;
    int pending_ = 0;              // continuation bytes still expected
    unsigned char lowest_ = 0x80;  // bounds of the next continuation byte
    unsigned char highest_ = 0xBF;
};

}  // namespace postlark
