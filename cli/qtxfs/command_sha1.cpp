// qtxfs sha1 FILE...: the SHA-1 of each file, one "DIGEST  PATH" line each.
#include <cstdio>

#include "cli/common/command_registry.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "engine/file_digest.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

int RunSha1(const GlobalOptions&, const std::vector<std::string>& args);

const Command kSha1{"sha1", "FILE...", "print the SHA-1 digest of each file", RunSha1};
const CommandRegistrar kRegistrar(kSha1);

int RunSha1(const GlobalOptions&, const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const auto& arg : args) {
        if (!optionsEnded && arg == "--") { optionsEnded = true; continue; }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') return UsageError(kSha1, "unknown option " + arg);
        files.push_back(arg);
    }
    if (files.empty()) return UsageError(kSha1, "no file given");
    for (const auto& file : files)
        if (!IsUsablePath(kSha1, file)) return kExitUsage;
    int status = kExitOk;
    for (const auto& file : files) {
        std::u16string digest, error;
        if (DigestFile(file, digest, error)) {
            PrintDigestLine(digest, file);
        } else {
            std::fflush(stdout);
            PrintError("qtxfs sha1: " + file + ": " + ToUtf8(error));
            status = kExitFailure;
        }
    }
    return status;
}

}  // namespace
}  // namespace qtxfs::cli
