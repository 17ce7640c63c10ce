#pragma once
// A lock on one output name in one folder, so two splits or merges that would write the same
// numbered files (or the same output) cannot run into each other. It is an advisory lock
// (flock) on a hidden lock file beside the name: DIR/.NAME.lock. The file is removed when the
// lock is let go; a process that dies drops its lock with it, and the file it leaves is taken
// over by the next run.
#include <filesystem>

#include "platform/system_error.h"

namespace qtxfs {

class NameLock {
public:
    enum class Result {
        Acquired,
        Busy,    // another process holds it
        Failed,  // the lock file could not be made or locked: Error() says why
    };

    NameLock() = default;
    ~NameLock() { Release(); }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    // Tries once, without waiting. directory is the folder the named files go to; name is
    // their common stem (the input's file name for a split, the output's for a merge).
    Result TryAcquire(const std::filesystem::path& directory, const std::filesystem::path& name);
    void Release();
    bool Held() const { return fd_ >= 0; }
    const std::filesystem::path& LockPath() const { return path_; }
    SystemError Error() const { return error_; }

    // The lock file's name for a stem: hidden, and short enough for the folder when the stem
    // is long (the name limit of most file systems is 255 bytes).
    static std::filesystem::path LockFileName(const std::filesystem::path& name);

private:
    int fd_ = -1;
    std::filesystem::path path_;
    SystemError error_;
};

}  // namespace qtxfs
