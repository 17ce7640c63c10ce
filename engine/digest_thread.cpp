#include "engine/digest_thread.h"

#include <algorithm>

namespace qtxfs {

DigestThread::DigestThread() {
    Sha1Init(context_);
    thread_ = std::thread([this] { Work(); });
}

DigestThread::~DigestThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workerWakes_.notify_one();
    thread_.join();
}

void DigestThread::Push(const Item& item) {
    std::unique_lock lock(mutex_);
    if (count_ == kQueueSize) {
        WakeWorkerBeforeWaiting(lock);
        roomWanted_ = true;
        callerWakes_.wait(lock, [this] { return count_ < kQueueSize; });
        roomWanted_ = false;
    }
    queue_[(head_ + count_) % kQueueSize] = item;
    ++count_;
    const bool wake = workerSleeps_ && (count_ >= kWakeBatch || item.kind == Kind::Finish);
    lock.unlock();
    if (wake) workerWakes_.notify_one();
}

void DigestThread::Update(const std::uint8_t* data, std::size_t length) {
    if (length > 0) Push({Kind::Update, data, length, 0});
}

void DigestThread::Finish(std::uint64_t tag) { Push({Kind::Finish, nullptr, 0, tag}); }
void DigestThread::Mark(std::uint64_t mark) { Push({Kind::Mark, nullptr, 0, mark}); }

void DigestThread::WaitPassed(std::uint64_t mark) {
    std::unique_lock lock(mutex_);
    if (passed_ >= mark) return;
    WakeWorkerBeforeWaiting(lock);
    markWanted_ = mark;
    callerWakes_.wait(lock, [this, mark] { return passed_ >= mark; });
    markWanted_ = 0;
}

std::vector<DigestThread::Finished> DigestThread::TakeFinished() {
    std::unique_lock lock(mutex_);
    WakeWorkerBeforeWaiting(lock);
    idleWanted_ = true;
    callerWakes_.wait(lock, [this] { return count_ == 0 && !busy_; });
    idleWanted_ = false;
    return std::move(finished_);
}

void DigestThread::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!stopping_ && count_ == 0) {
            workerSleeps_ = true;
            workerWakes_.wait(lock, [this] { return stopping_ || count_ > 0; });
            workerSleeps_ = false;
        }
        if (stopping_) return;
        const Item item = queue_[head_];
        head_ = (head_ + 1) % kQueueSize;
        --count_;
        busy_ = true;
        lock.unlock();

        Finished done{};
        switch (item.kind) {
            case Kind::Update:
                // Sha1Update takes 32-bit lengths.
                for (std::size_t at = 0; at < item.length;) {
                    const std::size_t step = std::min<std::size_t>(item.length - at, std::size_t{1} << 30);
                    Sha1Update(context_, item.data + at, static_cast<std::uint32_t>(step));
                    at += step;
                }
                break;
            case Kind::Finish:
                done.tag = item.value;
                Sha1Final(context_, done.digest);
                Sha1Init(context_);
                break;
            case Kind::Mark: break;
        }

        lock.lock();
        if (item.kind == Kind::Finish) finished_.push_back(done);
        if (item.kind == Kind::Mark) passed_ = item.value;
        busy_ = false;
        if (CallerMayGoOn()) callerWakes_.notify_all();
    }
}

void DigestThread::WakeWorkerBeforeWaiting(std::unique_lock<std::mutex>& lock) {
    if (!workerSleeps_) return;
    lock.unlock();
    workerWakes_.notify_one();
    lock.lock();
}

bool DigestThread::CallerMayGoOn() const {
    return (roomWanted_ && count_ < kQueueSize) || (markWanted_ != 0 && passed_ >= markWanted_) ||
           (idleWanted_ && count_ == 0 && !busy_);
}

}  // namespace qtxfs
