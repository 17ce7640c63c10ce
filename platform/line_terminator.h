#pragma once
// The byte sequence that ends a line of the input. The numbers are what the configuration file
// stores under LINE_TERMINATOR: 0 carriage return, 1 line feed, 2 carriage return + line feed.

namespace qtxfs {

enum class LineTerminator { Cr = 0, Lf = 1, CrLf = 2 };

}  // namespace qtxfs
