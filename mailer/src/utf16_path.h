#pragma once
// UTF-16 file names become UTF-8 paths at the file-system boundary.
#include <string>

namespace postlark {

// Unpaired surrogates become U+FFFD.
std::string Utf16PathToUtf8(const std::u16string& text);

}  // namespace postlark
