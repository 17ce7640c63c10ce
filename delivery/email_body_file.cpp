#include "delivery/email_body_file.h"

#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs {

bool WriteBodyFile(std::u16string_view path, std::u16string_view text) {
    if (path.empty() || text.empty()) return false;
    const std::string bytes = ToSingleByte(text);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A line feed already preceded by a carriage return stays as it is: doubling the CR
        // would put a bare CR into the message.
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out.push_back('\r');
        out.push_back(bytes[i]);
    }
    File file;
    if (!file.Open(path, File::Mode::CreateAlways)) return false;
    if (!file.WriteAll(out.data(), out.size())) {
        file.Close();
        DeleteFile(ToFsPath(path));
        return false;
    }
    return file.Close();
}

}  // namespace qtxfs
