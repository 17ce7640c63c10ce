#include "config/configuration_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "config/config_path.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {

std::filesystem::path ConfigurationLock::LockPathFor(const std::filesystem::path& configurationPath) {
    std::filesystem::path lock = configurationPath;
    lock += ".lock";
    return lock;
}

ConfigurationLock::ConfigurationLock(const std::filesystem::path& configurationPath) {
    const auto lockPath = LockPathFor(configurationPath);
    int fd = -1;
    // The lock file goes where the save will put the configuration.
    if (!CreateConfigurationDirectory(configurationPath)) {
        errorText_ = FileErrorText(SystemError::Now("locking"), FromUtf8(lockPath.string()));
        return;
    }
    do {
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    File lockFile(fd);
    int rc = fd < 0 ? -1 : 0;
    if (rc == 0) {
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
    }
    if (rc != 0) {
        const int code = errno;
        lockFile.Close();
        errorText_ = FileErrorText({code, "locking"}, FromUtf8(lockPath.string()));
        return;
    }
    file_ = std::move(lockFile);
}

}  // namespace qtxfs
