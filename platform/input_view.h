#pragma once
// A read-only view of a whole file, walked one window at a time. Each window is read with
// pread into a buffer the view owns: that measured as fast as mapping 128 KiB views, and a file
// that shrinks under us yields a short read instead of a SIGBUS.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file.h"

namespace qtxfs {

class InputView {
public:
    enum class ReadResult {
        Ok,
        SystemError,  // LastError() holds the cause
        Shrunk,       // the file ended before the window did
    };

    InputView() = default;
    InputView(const InputView&) = delete;
    InputView& operator=(const InputView&) = delete;

    // Takes over the open file and prepares windows of at most windowSize bytes, in a ring of
    // `ring` buffers. Like a mapping, it refuses an empty file (errno EINVAL).
    bool Create(File&& file, std::uint64_t size, std::size_t windowSize, std::size_t ring = 1);
    // Reads length bytes (at most the window size) at offset into the next buffer of the ring;
    // the data stay valid until that buffer comes round again (ring - 1 more Reads), or until
    // Close.
    ReadResult Read(std::uint64_t offset, std::size_t length);
    const std::uint8_t* Data() const { return holding_ ? buffer_.get() + slot_ * windowSize_ : nullptr; }
    // Drops the current window.
    void Release() { holding_ = false; }
    // The last failure of Create or Read.
    const SystemError& LastError() const { return lastError_; }
    // The file's size now (it may have changed since Create), or -1.
    std::int64_t CurrentSize() const { return file_.Size(); }
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const;
    };
    File file_;
    std::size_t windowSize_ = 0;
    std::size_t ring_ = 1;
    std::size_t slot_ = 0;
    std::unique_ptr<std::uint8_t, FreeDeleter> buffer_;
    bool holding_ = false;
    SystemError lastError_;
};

}  // namespace qtxfs
