#include "platform/name_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

namespace qtxfs {
namespace {

constexpr std::size_t kNameLimit = 255;

}  // namespace

std::filesystem::path NameLock::LockFileName(const std::filesystem::path& name) {
    const std::string stem = name.filename().string();
    std::string lockName = "." + stem + ".lock";
    if (lockName.size() <= kNameLimit) return lockName;
    // A long stem keeps its start (for whoever lists the folder) and gets a hash of the whole,
    // so two long names with one start still lock apart.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(stem));
    return "." + stem.substr(0, 200) + "." + hash + ".lock";
}

NameLock::Result NameLock::TryAcquire(const std::filesystem::path& directory, const std::filesystem::path& name) {
    Release();
    const std::filesystem::path path =
        (directory.empty() ? std::filesystem::path(".") : directory) / LockFileName(name);
    // The holder unlinks the file before it unlocks, so a file locked here may already be
    // unlinked: then it is opened again, a few times at most.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error_ = SystemError::Now("lock");
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK) return Result::Busy;
            error_ = {code, "lock"};
            return Result::Failed;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            path_ = path;
            error_ = {};
            return Result::Acquired;
        }
        ::close(fd);
    }
    error_ = {EAGAIN, "lock"};
    return Result::Failed;
}

void NameLock::Release() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());  // before the unlock, so a waiter never locks a file about to go
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace qtxfs
