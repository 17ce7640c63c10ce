#include "cli/common/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/common/command_registry.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {

void PrintDigestLine(std::u16string_view digestText, std::string_view path) {
    const std::string digest = ToUtf8(digestText);
    if (path.find_first_of("\n\\") == std::string_view::npos) {
        std::fprintf(stdout, "%s  %.*s\n", digest.c_str(), static_cast<int>(path.size()), path.data());
        return;
    }
    std::string escaped;
    for (char c : path) {
        if (c == '\n') escaped += "\\n";
        else if (c == '\\') escaped += "\\\\";
        else escaped += c;
    }
    std::fprintf(stdout, "\\%s  %s\n", digest.c_str(), escaped.c_str());
}

int FinishStandardOutput(int status) {
    const bool earlier = std::ferror(stdout) != 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    if (!earlier && closed) return status;
    const int code = errno;
    if (code != 0) std::fprintf(stderr, "qtxfs: write error: %s\n", std::strerror(code));
    else std::fprintf(stderr, "qtxfs: write error\n");
    return status == kExitOk ? kExitFailure : status;
}

void PrintError(std::u16string_view text) { PrintError(ToUtf8(text)); }

void PrintError(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace qtxfs::cli
