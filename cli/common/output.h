#pragma once
// Output lines shared by the sub-commands.
#include <string>
#include <string_view>

namespace qtxfs::cli {

// "DIGEST  PATH", the line format sha1sum -c reads.
void PrintDigestLine(std::u16string_view digestText, std::string_view path);
// "qtxfs: TEXT" lines on stderr.
void PrintError(std::u16string_view text);
void PrintError(std::string_view text);

}  // namespace qtxfs::cli
