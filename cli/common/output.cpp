#include "cli/common/output.h"

#include <cstdio>

#include "platform/text_conversion.h"

namespace qtxfs::cli {

void PrintDigestLine(std::u16string_view digestText, std::string_view path) {
    const std::string digest = ToUtf8(digestText);
    std::fprintf(stdout, "%s  %.*s\n", digest.c_str(), static_cast<int>(path.size()), path.data());
}

void PrintError(std::u16string_view text) { PrintError(ToUtf8(text)); }

void PrintError(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace qtxfs::cli
