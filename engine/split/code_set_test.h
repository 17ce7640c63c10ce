#pragma once
// The check a line count makes before it counts single bytes: does the file look like UTF-16?
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qtxfs {

enum class CodeSet {
    Unreadable = 0,  // the file cannot be opened or read
    SingleByte = 1,  // the first bytes do not look like UTF-16
    Utf16 = 2,       // they do
    Empty = 3,       // the file holds no bytes
};

// Judges the first four bytes of the file.
CodeSet CodeSetTest(std::u16string_view path);

// Either byte-order mark, or ASCII stored as UTF-16: every odd position zero and every even
// one not, or the reverse. Needs at least two bytes.
bool LooksLikeUtf16(const std::uint8_t* bytes, std::size_t length);

}  // namespace qtxfs
