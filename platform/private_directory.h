#pragma once
// A directory of the program's own for work files nobody asked to keep (an e-mail's body, an
// archive being built): made new with mode 0700 under a unique name, so no other user can
// plant a link or a file in it, and removed with everything in it when the object goes, on
// every exit path.
#include <filesystem>

#include "platform/file.h"
#include "platform/system_error.h"

namespace qtxfs {

class PrivateDirectory {
public:
    PrivateDirectory() = default;
    ~PrivateDirectory() { Remove(); }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    // Makes a new directory inside parent ($TMPDIR, else /tmp, when parent is empty). False
    // with LastError set when it cannot be made.
    bool Create(const std::filesystem::path& parent = {});
    bool Created() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }
    const SystemError& LastError() const { return lastError_; }

    // Creates a file that does not exist yet inside the directory; no link is followed. False
    // with the file's error set when it cannot be made.
    bool CreateFile(const std::filesystem::path& name, File& file) const;

    // Removes the directory and what it holds; links in it are removed, never followed.
    void Remove();

private:
    std::filesystem::path path_;
    SystemError lastError_;
};

// $TMPDIR, else /tmp.
std::filesystem::path SystemTemporaryDirectory();

}  // namespace qtxfs
