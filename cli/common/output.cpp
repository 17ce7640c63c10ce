#include "cli/common/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/common/command_registry.h"
#include "cli/common/terminal_text.h"
#include "engine/digest/digest_file.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {

void PrintDigestLine(std::u16string_view digestText, std::string_view path) {
    const std::string line = DigestLineText(ToUtf8(digestText), path);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

int FinishStandardOutput(int status) {
    const bool earlier = std::ferror(stdout) != 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    if (!earlier && closed) return status;
    const int code = errno;
    if (code != 0)
        std::fprintf(stderr, "qtxfs: write error: %s\n", std::strerror(code));
    else
        std::fprintf(stderr, "qtxfs: write error\n");
    return status == kExitOk ? kExitFailure : status;
}

void PrintError(std::u16string_view text) { PrintError(ToUtf8(text)); }

void PrintError(std::string_view text) {
    const std::string shown = TerminalSafeText(text);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(shown.size()), shown.data());
}

}  // namespace qtxfs::cli
