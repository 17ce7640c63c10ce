#pragma once
// Files as RAII handles over POSIX descriptors. Failures return false (or -1), keep the failure
// as a value (LastError) and leave errno set.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/system_error.h"

namespace qtxfs {

// Which file an open descriptor or a path is, whatever links lead to it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a path names and who may use it.
struct PathStatus {
    enum class Type { Missing, Regular, Directory, SymbolicLink, CharacterDevice, BlockDevice, Fifo, Socket, Other };
    Type type = Type::Missing;
    FileIdentity identity;
    std::uint32_t mode = 0;  // permission bits
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

// UTF-16 program paths to the file system's UTF-8 form.
std::filesystem::path ToFsPath(std::u16string_view path);

class File {
public:
    enum class Mode {
        Read,           // existing regular file, read only; anything else is refused
                        // (EISDIR, or kNotARegularFile for a FIFO, device or socket)
        CreateAlways,   // create or truncate, write only (mode 0644 less umask)
        CreatePrivate,  // create or truncate, read-write, mode 0600
        CreateNew,      // create a file that does not exist yet (no link followed), read-write
        ReadWrite,      // existing file, read-write
        // Create if missing, write only, keeping what an existing file holds; a symbolic link
        // as the last component is refused (ELOOP), so a planted link cannot redirect the
        // writes. The caller checks what it opened (Identity) before it truncates.
        WriteNoFollow,
        // An existing file, write only, neither created nor truncated: a device or FIFO written
        // in order. Never waits: a FIFO nobody reads yet fails with ENXIO.
        WriteExisting,
    };

    File() = default;
    explicit File(int fd) : fd_(fd) {}
    ~File() { Close(); }
    File(File&& other) noexcept : fd_(other.Release()), lastError_(other.lastError_) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const std::filesystem::path& path, Mode mode);
    bool Open(std::u16string_view path, Mode mode) { return Open(ToFsPath(path), mode); }
    // A second descriptor of an open file the caller keeps (standard output), closed with this.
    bool Duplicate(int descriptor);
    // Closes if open; false when close reported an error (errno set).
    bool Close();
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    // The last failure of an operation on this file.
    const SystemError& LastError() const { return lastError_; }

    // Which file this is; a zero identity when it cannot be told.
    FileIdentity Identity() const;
    // Size in bytes, or -1.
    std::int64_t Size() const;
    // What kind of file this is (Missing when it cannot be told, with LastError set).
    PathStatus Status() const;
    // Gives the file an owner and group; false with errno set (EPERM for a caller that may not).
    bool SetOwner(std::uint32_t owner, std::uint32_t group);
    // Sets the permission bits (the low 12 bits of mode).
    bool SetMode(std::uint32_t mode);
    // Reads up to length bytes at offset; returns bytes read (short only at end of file) or -1.
    std::int64_t ReadAt(void* buffer, std::size_t length, std::uint64_t offset) const;
    // Writes all bytes at the current position (retrying short writes and EINTR).
    bool WriteAll(const void* data, std::size_t length);
    // The same, adding to written each piece that went out, so a failure still tells how much.
    bool WriteAll(const void* data, std::size_t length, std::uint64_t& written);
    // Writes all bytes at an offset.
    bool WriteAllAt(const void* data, std::size_t length, std::uint64_t offset);
    // Reserves space so later writes cannot fail for a full disk (falls back to ftruncate
    // where the file system cannot reserve).
    bool Reserve(std::uint64_t size);
    // Reserves size bytes from the start where the file system can, so a full disk shows at
    // once; where it cannot (no fallocate) nothing is done and true returned. No emulation by
    // writing zeros, which would write every byte twice.
    bool ReserveWherePossible(std::uint64_t size);
    bool Truncate(std::uint64_t size);
    // Waits until the file's data and size are on disk.
    bool Sync();
    // Asks the kernel to start writing back a range without waiting for it.
    void StartWriteBack(std::uint64_t offset, std::uint64_t length);
    // Tells the kernel a range will be read in order (larger read-ahead).
    void AdviseSequential();

private:
    bool Failed(const char* operation) const;

    int fd_ = -1;
    mutable SystemError lastError_;
};

// Waits until the directory holding path has its entries on disk (a new or renamed file
// survives a power loss only then).
bool SyncDirectoryOf(const std::filesystem::path& path);
// Removes a file; false with errno set on failure.
bool DeleteFile(const std::filesystem::path& path);
// True when the path names an existing file system object.
bool PathExists(const std::filesystem::path& path);
// True when the path names an existing directory.
bool IsDirectory(const std::filesystem::path& path);
// Copies length bytes between two files inside the kernel, at explicit offsets in both.
// Returns the bytes copied (short only at the source's end) or -1 with errno set; EXDEV,
// EINVAL, ENOSYS or EOPNOTSUPP mean the file systems cannot do it and the caller should copy
// through a buffer instead.
std::int64_t CopyFileRange(const File& from, std::uint64_t fromOffset, File& to, std::uint64_t toOffset,
                           std::size_t length);
// Which file a path names, following links; a zero identity when there is none.
FileIdentity IdentityOf(const std::filesystem::path& path);
// What path names, a last symbolic link itself rather than what it leads to. Missing when
// nothing has that name; false with errno set when it cannot be told (a component that is not
// a folder, a name too long, no permission).
bool StatusOf(const std::filesystem::path& path, PathStatus& status);
// What path leads to, links followed; Missing for nothing or a dangling link.
bool TargetStatusOf(const std::filesystem::path& path, PathStatus& status);
// The size of the regular file path names (links followed), without opening it; -1 for
// anything else or nothing.
std::int64_t RegularFileSize(const std::filesystem::path& path);
// Where a chain of symbolic links starting at path ends: path itself when it is no link, else
// the last link's target, which need not exist. false with errno set (ELOOP for a chain of
// more than 40 links).
bool FollowLinks(const std::filesystem::path& path, std::filesystem::path& end);
// What a name in a folder is, without following a symbolic link.
enum class NameKind { Missing, RegularFile, Directory, SymbolicLink, Other };
NameKind KindOfName(const std::filesystem::path& path);
// Gives from the name to (replacing a file there in one step); false with errno set.
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);
// The bytes an unprivileged writer may still use on the file system holding path; false with
// errno set when it cannot be told.
bool AvailableBytes(const std::filesystem::path& path, std::uint64_t& bytes);
// True when two paths name the same file (same device and inode); false if either is missing.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qtxfs
