#include "platform/private_directory.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace qtxfs {

std::filesystem::path SystemTemporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return std::filesystem::path(dir && *dir ? dir : "/tmp");
}

bool PrivateDirectory::Create(const std::filesystem::path& parent) {
    Remove();
    const std::filesystem::path base = parent.empty() ? SystemTemporaryDirectory() : parent;
    // mkdtemp makes the directory with mode 0700 and fails rather than reuse an existing name.
    std::string pattern = (base / ".qtxfs-work-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        lastError_ = SystemError::Now("create in");
        return false;
    }
    path_ = pattern;
    return true;
}

bool PrivateDirectory::CreateFile(const std::filesystem::path& name, File& file) const {
    if (path_.empty()) return false;
    return file.Open(path_ / name.filename(), File::Mode::CreateNew);
}

void PrivateDirectory::Remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

}  // namespace qtxfs
