// Text from servers and file names on a terminal: whatever could steer the terminal is shown as
// an escape, everything else passes unchanged.
#include <gtest/gtest.h>

#include "cli/common/terminal_text.h"

namespace qtxfs::cli {
namespace {

// Runs one table of inputs through TerminalSafeText in both line break modes and compares the
// results with texts written out byte for byte. Control characters and malformed UTF-8 turn into
// visible escapes, one for each bad byte, while well-formed text passes through. The modes part
// ways at a line feed and at a carriage return directly before one; a lone carriage return is
// escaped in both. The loop then escapes the kept result once more, which must change nothing.
TEST(TerminalSafeText, EscapesWhatCouldSteerTheTerminalAndKeepsTheRest) {
    struct Case {
        const char* what;
        std::string in;
        std::string kept;     // LineBreaks::Keep
        std::string oneLine;  // LineBreaks::Escape
    };
    const Case cases[] = {
        {"plain text", "220 mail.example.org ESMTP ready", "220 mail.example.org ESMTP ready",
         "220 mail.example.org ESMTP ready"},
        {"UTF-8 beyond ASCII", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa6",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa6",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xa6"},
        {"U+00A0 and U+00FF are no controls", "\xc2\xa0\xc3\xbf", "\xc2\xa0\xc3\xbf", "\xc2\xa0\xc3\xbf"},
        {"clear screen and set title", "\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07",
         "\\x1b[2J\\x1b]0;owned\\x07"},
        {"C1 CSI and OSC",
         "a\xc2\x9b"
         "31mb\xc2\x9d"
         "c\xc2\x80\xc2\x9f",
         "a\\u009b31mb\\u009dc\\u0080\\u009f", "a\\u009b31mb\\u009dc\\u0080\\u009f"},
        {"DEL, NUL and backspace",
         std::string("a\x7f"
                     "b\0c\x08",
                     6),
         "a\\x7fb\\x00c\\x08", "a\\x7fb\\x00c\\x08"},
        {"line breaks", "one\ntwo\r\nthree", "one\ntwo\r\nthree", "one\\x0atwo\\x0d\\x0athree"},
        {"a carriage return that overwrites the line", "safe\rEVIL", "safe\\x0dEVIL", "safe\\x0dEVIL"},
        {"a carriage return at the end", "x\r", "x\\x0d", "x\\x0d"},
        {"TAB stays", "a\tb", "a\tb", "a\tb"},
        {"a stray continuation byte and a byte never in UTF-8", "a\x80z\xff", "a\\x80z\\xff", "a\\x80z\\xff"},
        {"a cut sequence at the end", "ok\xe6\x97", "ok\\xe6\\x97", "ok\\xe6\\x97"},
        {"a cut sequence before ASCII", "\xe6\x97z", "\\xe6\\x97z", "\\xe6\\x97z"},
        {"an overlong form of '/' and of ESC", "\xc0\xaf\xc0\x9b", "\\xc0\\xaf\\xc0\\x9b", "\\xc0\\xaf\\xc0\\x9b"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
        {"the highest character", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"a backslash is not doubled", "C:\\x1b", "C:\\x1b", "C:\\x1b"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TerminalSafeText(c.in, LineBreaks::Keep), c.kept);
        // None of the texts expected here holds a raw CR or LF, so the result fits on one line.
        EXPECT_EQ(TerminalSafeText(c.in, LineBreaks::Escape), c.oneLine);
        // Safe text is a fixed point: escaping it again changes nothing.
        EXPECT_EQ(TerminalSafeText(c.kept, LineBreaks::Keep), c.kept);
    }
}

}  // namespace
}  // namespace qtxfs::cli
