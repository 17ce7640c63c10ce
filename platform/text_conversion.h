#pragma once
// Conversions between the program's UTF-16 text and the byte strings of the outside world.
#include <string>
#include <string_view>

namespace qtxfs {

// One byte per character: characters up to U+00FF keep their value, the text ends at the
// first character above U+00FF.
std::string ToSingleByte(std::u16string_view text);
// Each byte becomes the character of the same value.
std::u16string FromSingleByte(std::string_view bytes);

// UTF-8, used for file-system paths and the archiver's command. Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Invalid sequences become U+FFFD.
std::u16string FromUtf8(std::string_view bytes);
// True when bytes are well-formed UTF-8, so FromUtf8 keeps them apart from every other text
// (a path that is not would silently name another file).
bool IsUtf8(std::string_view bytes);

// Convenience for ASCII literals and numbers in texts.
inline std::u16string Ascii(std::string_view ascii) { return FromSingleByte(ascii); }

}  // namespace qtxfs
