#pragma once
// Text values as the configuration writer puts them between tags.
#include <string>
#include <string_view>

namespace qtxfs {

// Replaces "&", "<", ">", the double quote and "'" by "&amp;", "&lt;", "&gt;", "&quot;" and
// "&#39;". A carriage return becomes "&#13;", since a parser turns a raw one into a line feed.
// Characters that XML 1.0 cannot carry at all (control characters other than TAB, LF and CR,
// U+FFFE, U+FFFF, unpaired surrogates) become U+FFFD: written raw they would make the whole
// file unreadable. Everything else is written as it is.
std::u16string EscapeXmlText(std::u16string_view text);

}  // namespace qtxfs
