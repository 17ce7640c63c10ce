#pragma once
// Files as RAII handles over POSIX descriptors. Failures return false (or -1) and leave errno
// set, so the caller can report SystemErrorText() right after.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace qtxfs {

// UTF-16 program paths to the file system's UTF-8 form.
std::filesystem::path ToFsPath(std::u16string_view path);

class File {
public:
    enum class Mode {
        Read,          // existing regular file, read only; anything else is refused
                       // (EISDIR, or kNotARegularFile for a FIFO, device or socket)
        CreateAlways,  // create or truncate, write only (mode 0644 less umask)
        CreatePrivate, // create or truncate, read-write, mode 0600
        CreateNew,     // create a file that does not exist yet (no link followed), read-write
        ReadWrite,     // existing file, read-write
    };

    File() = default;
    explicit File(int fd) : fd_(fd) {}
    ~File() { Close(); }
    File(File&& other) noexcept : fd_(other.Release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const std::filesystem::path& path, Mode mode);
    bool Open(std::u16string_view path, Mode mode) { return Open(ToFsPath(path), mode); }
    // Closes if open; false when close reported an error (errno set).
    bool Close();
    int Release() { int fd = fd_; fd_ = -1; return fd; }

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    // Size in bytes, or -1.
    std::int64_t Size() const;
    // Reads up to length bytes at offset; returns bytes read (short only at end of file) or -1.
    std::int64_t ReadAt(void* buffer, std::size_t length, std::uint64_t offset) const;
    // Writes all bytes at the current position (retrying short writes and EINTR).
    bool WriteAll(const void* data, std::size_t length);
    // Writes all bytes at an offset.
    bool WriteAllAt(const void* data, std::size_t length, std::uint64_t offset);
    // Reserves space so later writes cannot fail for a full disk (falls back to ftruncate
    // where the file system cannot reserve).
    bool Reserve(std::uint64_t size);
    bool Truncate(std::uint64_t size);
    // Waits until the file's data and size are on disk.
    bool Sync();
    // Asks the kernel to start writing back a range without waiting for it.
    void StartWriteBack(std::uint64_t offset, std::uint64_t length);
    // Tells the kernel a range will be read in order (larger read-ahead).
    void AdviseSequential();

private:
    int fd_ = -1;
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
// True when two paths name the same file (same device and inode); false if either is missing.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qtxfs
