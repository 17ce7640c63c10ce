#include "platform/system_error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/text_conversion.h"

namespace qtxfs {

std::u16string SystemErrorText(int code) {
    if (code == kNotARegularFile) return u"ERROR: not a regular file (a FIFO, device or socket is not read as input)";
    char message[512];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(code, message, sizeof message);
    return FromUtf8("ERROR: (" + std::to_string(code) + ") " + text);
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
