#pragma once
// The digests of a run computed on a thread of its own, so that the run copies on one core
// while they are taken on another. There are two messages over the same bytes: the whole file
// (input or output) and the part of it being written (a sub-file); bytes fed to both are hashed
// in one pass. The thread reads the caller's memory in place: the caller keeps every piece it
// hands over unchanged until the thread has passed a mark placed after it (WaitPassed).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/digest/sha1.h"

namespace qtxfs {

// Which of the two messages a piece of bytes belongs to (a bit each).
enum class DigestStreams : std::uint8_t { None = 0, Whole = 1, Part = 2, Both = 3 };

constexpr DigestStreams StreamsFor(bool whole, bool part) {
    return static_cast<DigestStreams>((whole ? 1 : 0) | (part ? 2 : 0));
}

class DigestThread {
public:
    DigestThread();
    // Stops at once, whatever is still queued.
    ~DigestThread();
    DigestThread(const DigestThread&) = delete;
    DigestThread& operator=(const DigestThread&) = delete;

    // Queues a piece of the given messages; waits while the queue is full.
    void Update(DigestStreams streams, const std::uint8_t* data, std::size_t length);
    // Queues the end of one message (Whole or Part): its digest is kept under tag and a new
    // message starts in its place.
    void Finish(DigestStreams stream, std::uint64_t tag);
    // Queues a mark; the thread has passed it once every piece queued before it is hashed.
    void Mark(std::uint64_t mark);
    // Waits until the thread has passed mark (marks are queued in rising order).
    void WaitPassed(std::uint64_t mark);
    // Waits until everything queued is done, then hands over the finished digests in the order
    // their messages ended.
    struct Finished {
        DigestStreams stream;
        std::uint64_t tag;
        Sha1Digest digest;
    };
    std::vector<Finished> TakeFinished();
    // Ends one message and waits for its digest; for callers that take each digest as its
    // message ends, so no other is left unclaimed.
    Sha1Digest FinishAndTake(DigestStreams stream);

private:
    enum class Kind : std::uint8_t { Update, Finish, Mark };
    struct Item {
        Kind kind;
        DigestStreams streams;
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
    bool busy_ = false;  // an item has been taken and is being worked on
    bool stopping_ = false;
    std::uint64_t passed_ = 0;
    std::vector<Finished> finished_;
    Sha1Context whole_;
    Sha1Context part_;
    std::thread thread_;
};

}  // namespace qtxfs
