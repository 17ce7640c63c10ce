#include "platform/input_view.h"

#include <cerrno>
#include <cstdlib>

namespace qtxfs {

void InputView::FreeDeleter::operator()(std::uint8_t* p) const { std::free(p); }

bool InputView::Create(File&& file, std::uint64_t size, std::size_t windowSize, std::size_t ring) {
    Close();
    if (size == 0 || windowSize == 0 || ring == 0) {
        errno = EINVAL;
        lastError_ = SystemError::Now("map");
        return false;
    }
    // Page-aligned, so the kernel copies whole pages into it.
    void* memory = nullptr;
    const int rc = ::posix_memalign(&memory, 4096, windowSize * ring);
    if (rc != 0) {
        errno = rc;
        lastError_ = SystemError::Now("map");
        return false;
    }
    buffer_.reset(static_cast<std::uint8_t*>(memory));
    file_ = std::move(file);
    windowSize_ = windowSize;
    ring_ = ring;
    slot_ = ring - 1;  // the first Map takes buffer 0
    return true;
}

InputView::ReadResult InputView::Read(std::uint64_t offset, std::size_t length) {
    holding_ = false;
    if (!file_.IsOpen() || length > windowSize_) {
        errno = EINVAL;
        lastError_ = SystemError::Now("map");
        return ReadResult::SystemError;
    }
    slot_ = (slot_ + 1) % ring_;
    const std::int64_t n = file_.ReadAt(buffer_.get() + slot_ * windowSize_, length, offset);
    if (n < 0) {
        lastError_ = file_.LastError();
        return ReadResult::SystemError;
    }
    if (static_cast<std::size_t>(n) < length) return ReadResult::Shrunk;
    holding_ = true;
    return ReadResult::Ok;
}

void InputView::Close() {
    holding_ = false;
    file_.Close();
    buffer_.reset();
    windowSize_ = 0;
    ring_ = 1;
    slot_ = 0;
}

}  // namespace qtxfs
