#include "platform/system_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/text_conversion.h"

namespace qtxfs {

std::u16string SystemErrorText(int code) {
    if (code == kNotARegularFile) return u"ERROR: not a regular file (a FIFO, device or socket is not read as input)";
    char message[512];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(code, message, sizeof message);
    char line[1100];
    std::snprintf(line, sizeof line, "ERROR: (%d) %s", code, text);
    std::u16string wide = FromUtf8(line);
    if (wide.size() > 1023) wide.resize(1023);
    return wide;
}

std::u16string SystemErrorText() { return SystemErrorText(errno); }

std::u16string SystemErrorText(const SystemError& error) { return SystemErrorText(error.code); }

std::u16string FileErrorText(const SystemError& error, std::u16string_view path) {
    std::u16string text = SystemErrorText(error.code);
    text += u" (";
    if (error.operation != nullptr && *error.operation != '\0') {
        text += Ascii(error.operation);
        text += u' ';
    }
    text += path;
    text += u')';
    return text;
}

}  // namespace qtxfs
