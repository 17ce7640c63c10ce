#include "cli/common/path_check.h"

#include "cli/common/output.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {

bool IsUsablePath(const Command& command, const std::string& path) {
    if (IsUtf8(path)) return true;
    UsageError(command, "not a UTF-8 path: " + path);
    return false;
}

bool IsReadableInput(const Command& command, const std::string& path) {
    File file;
    if (file.Open(std::filesystem::path(path), File::Mode::Read)) return true;
    PrintError(std::string("qtxfs ") + command.syntax->name + ": " +
               ToUtf8(FileErrorText(file.LastError(), FromUtf8(path))));
    return false;
}

}  // namespace qtxfs::cli
