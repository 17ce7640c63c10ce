#include "delivery/email_body_file.h"

#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// Every line end becomes CR LF, so no bare CR reaches the message.
std::string WithCrLfLineEnds(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (bytes[i] == '\n') {
            out += "\r\n";
        } else {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

}  // namespace

bool WriteBodyFile(std::u16string_view path, std::u16string_view text) {
    if (path.empty()) return false;
    const std::string out = WithCrLfLineEnds(ToUtf8(text));
    File file;
    if (!file.Open(path, File::Mode::CreateAlways)) return false;
    if (!out.empty() && !file.WriteAll(out.data(), out.size())) {
        file.Close();
        DeleteFile(ToFsPath(path));
        return false;
    }
    return file.Close();
}

}  // namespace qtxfs
