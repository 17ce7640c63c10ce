#pragma once
// A file written under a hidden temporary name beside its final name and renamed over it only
// when complete: until then an earlier file of the final name stays as it was, and a file left
// by a crash is hidden and ends in ".part", so nothing takes it for a finished one.
//
// The name is ".NAME.XXXXXX.part" (six random letters). Where that would not fit in a folder
// entry, NAME is cut to its start and a hash of the whole is added (".START~HASH.XXXXXX.part"),
// so the name still says whose temporary it is and two long names do not share one.
#include <filesystem>
#include <string>
#include <vector>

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

    // Whether a file name is one a temporary file of target gets.
    static bool IsTemporaryNameFor(const std::string& name, const std::filesystem::path& target);
    // Removes the temporary files of target that earlier writers left behind when they were
    // killed: names of that form in its folder, regular files owned by the caller. Only for
    // a caller that alone writes target now (holding its name lock), or it would remove a
    // temporary still being written. Returns the paths removed.
    static std::vector<std::filesystem::path> RemoveLeftovers(const std::filesystem::path& target);

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    File file_;
};

}  // namespace qtxfs
