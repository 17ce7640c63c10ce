#include "engine/digest/digest_thread.h"

#include <algorithm>

namespace qtxfs {

namespace {

// Sha1Update and Sha1UpdateBoth take 32-bit lengths.
constexpr std::size_t kLongestUpdate = std::size_t{1} << 30;

}  // namespace

DigestThread::DigestThread() {
    Sha1Init(whole_);
    Sha1Init(part_);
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

void DigestThread::Update(DigestStreams streams, const std::uint8_t* data, std::size_t length) {
    if (length > 0 && streams != DigestStreams::None) Push({Kind::Update, streams, data, length, 0});
}

void DigestThread::Finish(DigestStreams stream, std::uint64_t tag) { Push({Kind::Finish, stream, nullptr, 0, tag}); }
void DigestThread::Mark(std::uint64_t mark) { Push({Kind::Mark, DigestStreams::None, nullptr, 0, mark}); }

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

Sha1Digest DigestThread::FinishAndTake(DigestStreams stream) {
    Finish(stream, 0);
    return TakeFinished().back().digest;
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
                for (std::size_t at = 0; at < item.length;) {
                    const auto step = static_cast<std::uint32_t>(std::min(item.length - at, kLongestUpdate));
                    if (item.streams == DigestStreams::Both) {
                        Sha1UpdateBoth(whole_, part_, item.data + at, step);
                    } else {
                        Sha1Update(item.streams == DigestStreams::Whole ? whole_ : part_, item.data + at, step);
                    }
                    at += step;
                }
                break;
            case Kind::Finish: {
                Sha1Context& context = item.streams == DigestStreams::Whole ? whole_ : part_;
                done.stream = item.streams;
                done.tag = item.value;
                Sha1Final(context, done.digest);
                Sha1Init(context);
                break;
            }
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
