#pragma once
// Text from outside the program (a server's reply, a library's error detail, a file name, a
// configuration value) made fit for a terminal. Printed as it came, an ESC or a C1 control
// starts an escape sequence that can clear the screen, move the cursor or set the window title,
// and a broken byte can upset the terminal's decoder. Such characters are shown as escapes:
//   \xHH    a C0 control (U+0000-U+001F), DEL (U+007F), or a byte that is not part of
//           well-formed UTF-8
//   \u00HH  a C1 control (U+0080-U+009F, written as two UTF-8 bytes)
// with two lower-case hexadecimal digits. TAB stays (it only moves the cursor right). Line feeds,
// with a carriage return right before one, stay or are escaped as the caller says; a carriage
// return alone would let a line be overwritten, so it is escaped. Every other character, UTF-8
// beyond ASCII included, stays as it is. A backslash is not doubled: the escapes are for a person
// to read, not for a program to decode.
#include <string>
#include <string_view>

namespace qtxfs::cli {

enum class LineBreaks {
    Keep,    // a message of several lines
    Escape,  // a name or a value that must stay on one line
};

std::string TerminalSafeText(std::string_view text, LineBreaks lineBreaks = LineBreaks::Keep);

}  // namespace qtxfs::cli
