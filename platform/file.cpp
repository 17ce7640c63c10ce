#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {

std::filesystem::path ToFsPath(std::u16string_view path) { return std::filesystem::path(ToUtf8(path)); }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

bool File::Open(const std::filesystem::path& path, Mode mode) {
    Close();
    int flags = O_CLOEXEC;
    mode_t perms = 0644;
    switch (mode) {
        // Non-blocking only until the type is known: opening a FIFO must not wait for a writer.
        case Mode::Read: flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY; break;
        case Mode::CreateAlways: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case Mode::CreatePrivate:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            perms = 0600;
            break;
        case Mode::ReadWrite: flags |= O_RDWR; break;
        case Mode::WriteNoFollow: flags |= O_WRONLY | O_CREAT | O_NOFOLLOW; break;
        case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
        case Mode::WriteExisting: flags |= O_WRONLY | O_NOCTTY | O_NONBLOCK; break;
    }
    do {
        fd_ = ::open(path.c_str(), flags, perms);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return Failed("open");
    if (mode == Mode::WriteExisting && ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int code = errno;
        ::close(fd_);
        fd_ = -1;
        errno = code;
        return Failed("open");
    }
    if (mode == Mode::Read) {
        // Only a regular file has a size to split, map or hash; a FIFO or device would block
        // or never end.
        struct stat st {};
        int refusal = 0;
        if (::fstat(fd_, &st) != 0)
            refusal = errno;
        else if (S_ISDIR(st.st_mode))
            refusal = EISDIR;
        else if (!S_ISREG(st.st_mode))
            refusal = kNotARegularFile;
        else if (::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0)
            refusal = errno;
        if (refusal != 0) {
            ::close(fd_);
            fd_ = -1;
            errno = refusal;
            return Failed("open");
        }
    }
    return true;
}

bool File::Duplicate(int descriptor) {
    Close();
    fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    return fd_ >= 0 || Failed("dup");
}

bool File::Failed(const char* operation) const {
    lastError_ = SystemError::Now(operation);
    return false;
}

bool File::Sync() { return ::fsync(fd_) == 0 || Failed("fsync"); }

bool File::Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR || Failed("close");
}

FileIdentity File::Identity() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {

PathStatus StatusFrom(const struct stat& st) {
    PathStatus status;
    const auto type = st.st_mode & S_IFMT;
    using Type = PathStatus::Type;
    status.type = type == S_IFREG    ? Type::Regular
                  : type == S_IFDIR  ? Type::Directory
                  : type == S_IFLNK  ? Type::SymbolicLink
                  : type == S_IFCHR  ? Type::CharacterDevice
                  : type == S_IFBLK  ? Type::BlockDevice
                  : type == S_IFIFO  ? Type::Fifo
                  : type == S_IFSOCK ? Type::Socket
                                     : Type::Other;
    status.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    status.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    status.owner = static_cast<std::uint32_t>(st.st_uid);
    status.group = static_cast<std::uint32_t>(st.st_gid);
    return status;
}

}  // namespace

PathStatus File::Status() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        Failed("fstat");
        return {};
    }
    return StatusFrom(st);
}

bool File::SetOwner(std::uint32_t owner, std::uint32_t group) {
    return ::fchown(fd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0 || Failed("chown");
}

bool File::SetMode(std::uint32_t mode) {
    return ::fchmod(fd_, static_cast<mode_t>(mode & 07777)) == 0 || Failed("chmod");
}

std::int64_t File::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        Failed("fstat");
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t File::ReadAt(void* buffer, std::size_t length, std::uint64_t offset) const {
    std::size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < length) {
        const ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Failed("read");
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool File::WriteAll(const void* data, std::size_t length) {
    std::uint64_t written = 0;
    return WriteAll(data, length, written);
}

bool File::WriteAll(const void* data, std::size_t length, std::uint64_t& written) {
    const auto* in = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd_, in, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failed("write");
        }
        if (n == 0) {
            errno = ENOSPC;
            return Failed("write");
        }
        in += n;
        length -= static_cast<std::size_t>(n);
        written += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool File::WriteAllAt(const void* data, std::size_t length, std::uint64_t offset) {
    const auto* in = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::pwrite(fd_, in, length, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failed("write");
        }
        if (n == 0) {
            errno = ENOSPC;
            return Failed("write");
        }
        in += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool File::Reserve(std::uint64_t size) {
    if (size == 0) return true;
    const int rc = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
    if (rc == 0) return true;
    if (rc == EOPNOTSUPP || rc == EINVAL) return Truncate(size);
    errno = rc;
    return Failed("reserve");
}

bool File::ReserveWherePossible(std::uint64_t size) {
    if (size == 0) return true;
    int rc;
    do {
        rc = ::fallocate(fd_, 0, 0, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return true;
    return Failed("reserve");
}

bool File::Truncate(std::uint64_t size) {
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || Failed("truncate");
}

void File::StartWriteBack(std::uint64_t offset, std::uint64_t length) {
    ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

void File::AdviseSequential() { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

std::int64_t CopyFileRange(const File& from, std::uint64_t fromOffset, File& to, std::uint64_t toOffset,
                           std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        auto in = static_cast<off_t>(fromOffset + done);
        auto out = static_cast<off_t>(toOffset + done);
        const ssize_t n = ::copy_file_range(from.Descriptor(), &in, to.Descriptor(), &out, length - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool SyncDirectoryOf(const std::filesystem::path& path) {
    const auto directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    errno = code;
    return ok;
}

bool DeleteFile(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

bool PathExists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileIdentity IdentityOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {

// A missing name is a status too (Missing); only a failure to tell is false.
bool StatusWith(int (*statCall)(const char*, struct stat*), const std::filesystem::path& path, PathStatus& status) {
    struct stat st {};
    if (statCall(path.c_str(), &st) == 0) {
        status = StatusFrom(st);
        return true;
    }
    if (errno != ENOENT) return false;
    status = {};
    return true;
}

}  // namespace

bool StatusOf(const std::filesystem::path& path, PathStatus& status) { return StatusWith(::lstat, path, status); }

bool TargetStatusOf(const std::filesystem::path& path, PathStatus& status) { return StatusWith(::stat, path, status); }

std::int64_t RegularFileSize(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool FollowLinks(const std::filesystem::path& path, std::filesystem::path& end) {
    // The limit the kernel itself puts on a chain when it resolves one.
    constexpr int kMaxLinks = 40;
    std::filesystem::path at = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            end = at;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            end = at;
            return true;
        }
        // Links of /proc report no size; a buffer a byte longer than the link shows it is whole.
        const auto shown = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
        std::string target(std::max<std::size_t>(shown, 4096) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) >= target.size()) {  // the link changed while it was read
            errno = EAGAIN;
            return false;
        }
        target.resize(static_cast<std::size_t>(n));
        const std::filesystem::path next(target);
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    errno = ELOOP;
    return false;
}

NameKind KindOfName(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return NameKind::Missing;
    if (S_ISREG(st.st_mode)) return NameKind::RegularFile;
    if (S_ISDIR(st.st_mode)) return NameKind::Directory;
    if (S_ISLNK(st.st_mode)) return NameKind::SymbolicLink;
    return NameKind::Other;
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool AvailableBytes(const std::filesystem::path& path, std::uint64_t& bytes) {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return false;
    bytes = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
    return true;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace qtxfs
