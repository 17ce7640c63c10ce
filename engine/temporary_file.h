#pragma once
// A file written under a hidden temporary name beside its final name and renamed over it only
// when complete: until then an earlier file of the final name stays as it was, and a file left
// by a crash is hidden and ends in ".part", so nothing takes it for a finished one.
#include <filesystem>
#include <string>

#include "platform/file.h"

namespace qtxfs {

class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { Discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates a new, empty temporary file in the directory of target; false with errno set.
    bool Create(const std::filesystem::path& target);
    File& Handle() { return file_; }
    const std::filesystem::path& Path() const { return path_; }
    bool Created() const { return !path_.empty(); }

    // Closes the file and renames it to the target; false with errno set (the temporary file
    // is then removed). With durable, the data is on disk before the rename and the new name
    // after it.
    bool Commit(bool durable);
    // Closes and removes the temporary file, if there is one.
    void Discard();

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    File file_;
};

}  // namespace qtxfs
