#pragma once
// Text from outside the program (a server's reply, a library's error detail, a file name) made
// fit for a box or a field. Control characters would show as nothing or as boxes, and a C1
// control or an ESC could pass for part of a name; they are shown as escapes instead, in the
// form the command line uses:
//   \xHH    a C0 control (U+0000-U+001F) or DEL (U+007F)
//   \u00HH  a C1 control (U+0080-U+009F)
//   \uHHHH  a UTF-16 surrogate without its partner
// with lower-case hexadecimal digits. TAB stays; line feeds (with a carriage return right before
// one) stay or are escaped as the caller says; a carriage return alone is escaped. Every other
// character stays, and a backslash is not doubled: the escapes are for a person to read.
#include <QString>
#include <QStringView>

namespace qtxfs::ui {

enum class LineBreaks {
    Keep,    // a message of several lines
    Escape,  // a name that must stay on one line
};

QString DisplaySafeText(QStringView text, LineBreaks lineBreaks = LineBreaks::Keep);

}  // namespace qtxfs::ui
