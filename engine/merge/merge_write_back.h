#pragma once
// Starts the disk write-back of what the merge has written, on a thread of its own: asking the
// kernel to write back can block while the device queue is full, and the copy must not wait
// for the disk. Nothing here waits for data to reach the disk; what is left below one batch
// when the run ends is written back by the kernel as usual.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/file.h"

namespace qtxfs {

class MergeWriteBack {
public:
    // The file must stay open until this object is destroyed.
    explicit MergeWriteBack(File& file);
    ~MergeWriteBack();
    MergeWriteBack(const MergeWriteBack&) = delete;
    MergeWriteBack& operator=(const MergeWriteBack&) = delete;

    // Bytes [offset, offset + length) have been written.
    void Written(std::uint64_t offset, std::uint64_t length);

private:
    // True when a full batch lies far enough behind the newest byte (mutex held).
    bool Due() const;
    void Loop();

    File& file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t pendingBegin_ = 0;
    std::uint64_t pendingEnd_ = 0;  // empty when equal to pendingBegin_
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qtxfs
