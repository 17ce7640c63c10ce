#pragma once
// An exclusive lock on a configuration file, held by whoever loads, changes and saves it, so
// two writers at once cannot lose each other's changes. It is a flock on a lock file beside the
// configuration ("<file>.lock"), never on the configuration itself, which is replaced by rename.
#include <filesystem>
#include <string>

#include "platform/file.h"

namespace qtxfs {

class ConfigurationLock {
public:
    // Creates the configuration's directory when missing (as a save does), then waits until
    // the lock is free and takes it; Held() tells whether that worked.
    explicit ConfigurationLock(const std::filesystem::path& configurationPath);
    ~ConfigurationLock() = default;  // closing the lock file releases the lock
    ConfigurationLock(const ConfigurationLock&) = delete;
    ConfigurationLock& operator=(const ConfigurationLock&) = delete;

    bool Held() const { return file_.IsOpen(); }
    // Why the lock could not be taken: "ERROR: (%d) %s (locking PATH)".
    const std::u16string& ErrorText() const { return errorText_; }

    static std::filesystem::path LockPathFor(const std::filesystem::path& configurationPath);

private:
    File file_;
    std::u16string errorText_;
};

}  // namespace qtxfs
