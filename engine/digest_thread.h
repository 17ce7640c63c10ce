#pragma once
// One SHA-1 stream computed on a thread of its own, so that a run can copy on one core while
// its digests are taken on the others. The thread reads the caller's memory in place: the
// caller keeps every piece it hands over unchanged until the stream has passed a mark placed
// after it (WaitPassed).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/sha1.h"

namespace qtxfs {

class DigestThread {
public:
    DigestThread();
    // Stops at once, whatever is still queued.
    ~DigestThread();
    DigestThread(const DigestThread&) = delete;
    DigestThread& operator=(const DigestThread&) = delete;

    // Queues a piece of the stream; waits while the queue is full.
    void Update(const std::uint8_t* data, std::size_t length);
    // Queues the end of the current message: its digest is kept under tag and a new message starts.
    void Finish(std::uint64_t tag);
    // Queues a mark; the stream has passed it once every piece queued before it is hashed.
    void Mark(std::uint64_t mark);
    // Waits until the stream has passed mark (marks are queued in rising order).
    void WaitPassed(std::uint64_t mark);
    // Waits until everything queued is done, then hands over the finished digests in the order
    // their messages ended.
    struct Finished {
        std::uint64_t tag;
        Sha1Digest digest;
    };
    std::vector<Finished> TakeFinished();

private:
    enum class Kind : std::uint8_t { Update, Finish, Mark };
    struct Item {
        Kind kind;
        const std::uint8_t* data;
        std::size_t length;
        std::uint64_t value;  // tag or mark
    };
    static constexpr std::size_t kQueueSize = 1024;
    // A sleeping worker is woken for this many queued items (about eight windows), or at once
    // when the caller waits for it: waking it per window costs more than the hashing saves.
    static constexpr std::size_t kWakeBatch = 16;

    void Push(const Item& item);
    void Work();
    bool CallerMayGoOn() const;
    // The caller is about to wait for the worker: a sleeping worker must run first.
    void WakeWorkerBeforeWaiting(std::unique_lock<std::mutex>& lock);

    // Each side is woken only when it sleeps, so a stream of pieces costs no system calls
    // while both sides keep up.
    std::mutex mutex_;
    std::condition_variable workerWakes_;
    std::condition_variable callerWakes_;
    bool workerSleeps_ = false;
    // What a waiting caller waits for; the worker wakes it only once that holds.
    bool roomWanted_ = false;
    bool idleWanted_ = false;
    std::uint64_t markWanted_ = 0;
    Item queue_[kQueueSize];
    std::size_t head_ = 0;  // next item to take
    std::size_t count_ = 0;
    bool busy_ = false;     // an item has been taken and is being worked on
    bool stopping_ = false;
    std::uint64_t passed_ = 0;
    std::vector<Finished> finished_;
    Sha1Context context_;
    std::thread thread_;
};

}  // namespace qtxfs
