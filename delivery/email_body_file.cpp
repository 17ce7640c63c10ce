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

bool EmailBodyFile::Write(std::u16string_view text, const std::filesystem::path& name,
                          const std::filesystem::path& parent) {
    path_.clear();
    if (name.filename().empty() || !directory_.Create(parent)) return false;
    const std::string out = WithCrLfLineEnds(ToUtf8(text));
    File file;
    bool written = directory_.CreateFile(name, file);
    if (written && !out.empty()) written = file.WriteAll(out.data(), out.size());
    if (written) written = file.Close();
    if (!written) {
        directory_.Remove();
        return false;
    }
    path_ = directory_.Path() / name.filename();
    return true;
}

}  // namespace qtxfs
