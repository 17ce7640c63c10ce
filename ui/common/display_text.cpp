/*
 * Copies the text in one pass over its UTF-16 units, replacing those that would not display
 * properly with escapes.
 */
#include "ui/common/display_text.h"

namespace qtxfs::ui {

namespace {

void AppendEscape(QString& out, const char* prefix, char16_t value, int digits) {
    out += QLatin1String(prefix);
    // Zero-padded to the given digits: ESC with 2 gives 1b, U+0085 with 4 gives 0085.
    out += QStringLiteral("%1").arg(static_cast<uint>(value), digits, 16, QLatin1Char('0'));
}

}  // namespace

QString DisplaySafeText(QStringView text, LineBreaks lineBreaks) {
    QString out;
    out.reserve(text.size());
    const bool keepLines = lineBreaks == LineBreaks::Keep;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The bounds check comes first, so a carriage return at the very end counts as a lone one.
        const bool crBeforeLf = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        if (c < 0x20 || c == 0x7F) {
            if (c == u'\t' || (keepLines && (c == u'\n' || crBeforeLf)))
                out += QChar(c);
            else
                AppendEscape(out, "\\x", c, 2);
        } else if (c >= 0x80 && c <= 0x9F) {
            AppendEscape(out, "\\u", c, 4);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Both halves are copied together and the extra step skips the second, which would
            // otherwise be escaped as unpaired.
            out += text.mid(i, 2);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            AppendEscape(out, "\\u", c, 4);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

}  // namespace qtxfs::ui
