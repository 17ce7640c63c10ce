#include "engine/merge/merge_write_back.h"

#include <algorithm>

namespace qtxfs {

namespace {
// Write-back is started for runs of at least this many bytes: one request per piece costs the
// copy a wake-up and a small disk request each time, with nothing gained.
constexpr std::uint64_t kBatch = 8 << 20;
// Only data this far behind the newest byte is pushed out. A merge that fits in memory then
// runs at page-cache speed, as cat does, while a huge one still keeps no more than this much
// of its output dirty instead of piling gigabytes on the kernel's later flush.
constexpr std::uint64_t kLag = 1ull << 30;
}  // namespace

MergeWriteBack::MergeWriteBack(File& file) : file_(file), thread_([this] { Loop(); }) {}

MergeWriteBack::~MergeWriteBack() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MergeWriteBack::Written(std::uint64_t offset, std::uint64_t length) {
    {
        std::lock_guard lock(mutex_);
        if (pendingBegin_ == pendingEnd_) {
            pendingBegin_ = offset;
            pendingEnd_ = offset + length;
        } else {
            // Pieces arrive in file order, bar the zero pieces left out, so one range covers them.
            pendingBegin_ = std::min(pendingBegin_, offset);
            pendingEnd_ = std::max(pendingEnd_, offset + length);
        }
        if (!Due()) return;
    }
    wake_.notify_one();
}

bool MergeWriteBack::Due() const { return pendingEnd_ >= pendingBegin_ + kLag + kBatch; }

void MergeWriteBack::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || Due(); });
        if (stopping_) return;
        const std::uint64_t begin = pendingBegin_, end = pendingEnd_ - kLag;
        pendingBegin_ = end;
        lock.unlock();
        file_.StartWriteBack(begin, end - begin);
        lock.lock();
    }
}

}  // namespace qtxfs
