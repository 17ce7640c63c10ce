#include "engine/split/code_set_test.h"

#include "platform/file.h"

namespace qtxfs {

bool LooksLikeUtf16(const std::uint8_t* bytes, std::size_t length) {
    if (length < 2) return false;
    if ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)) return true;
    bool littleEndian = true;  // letter, zero, letter, zero ...
    bool bigEndian = true;     // zero, letter, zero, letter ...
    for (std::size_t i = 0; i < length; ++i) {
        const bool zero = bytes[i] == 0;
        const bool oddPosition = (i & 1) != 0;
        if (zero != oddPosition) littleEndian = false;
        if (zero == oddPosition) bigEndian = false;
    }
    return littleEndian || bigEndian;
}

CodeSet CodeSetTest(std::u16string_view path) {
    File file;
    if (!file.Open(path, File::Mode::Read)) return CodeSet::Unreadable;
    std::uint8_t head[4];
    const std::int64_t n = file.ReadAt(head, sizeof head, 0);
    if (n < 0) return CodeSet::Unreadable;
    if (n == 0) return CodeSet::Empty;
    return LooksLikeUtf16(head, static_cast<std::size_t>(n)) ? CodeSet::Utf16 : CodeSet::SingleByte;
}

}  // namespace qtxfs
