#include "cli/common/output.h"

#include <algorithm>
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
        PrintError(std::string("write error: ") + std::strerror(code));
    else
        PrintError("write error");
    return status == kExitOk ? kExitFailure : status;
}

namespace {

constexpr std::string_view kBarePrefix = "qtxfs: ";

std::string& Prefix() {
    static std::string prefix(kBarePrefix);
    return prefix;
}

std::vector<std::string>* keptMessages = nullptr;

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

void KeepMessages(std::vector<std::string>* into) { keptMessages = into; }

void SetMessageCommand(std::string_view name) { Prefix() = "qtxfs " + std::string(name) + ": "; }

std::string MessageLine(std::string_view line) {
    const std::string& prefix = Prefix();
    if (line.starts_with(prefix)) return std::string(line);
    if (line.starts_with(kBarePrefix)) line.remove_prefix(kBarePrefix.size());
    std::string text = prefix + std::string(line);
    // "Failed to split the file." reads on as "qtxfs split: failed to split the file."; names,
    // "ERROR" and "SHA-1" keep their case.
    if (line.size() > 1 && IsUpper(line[0]) && IsLower(line[1]))
        text[prefix.size()] = static_cast<char>(line[0] - 'A' + 'a');
    return text;
}

void PrintError(std::u16string_view text) { PrintError(ToUtf8(text)); }

void PrintError(std::string_view text) {
    std::string lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start || text.empty()) {
            std::string line = MessageLine(TerminalSafeText(text.substr(start, end - start), LineBreaks::Escape));
            if (keptMessages != nullptr) keptMessages->push_back(line);
            lines += line + "\n";
        }
        start = end + 1;
    }
    std::fwrite(lines.data(), 1, lines.size(), stderr);
}

}  // namespace qtxfs::cli
