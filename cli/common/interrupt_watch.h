#pragma once
// Turns Ctrl-C (SIGINT) and SIGTERM into a cancel of a RunControl. A watcher thread waits for
// the signals, so nothing runs inside a signal handler. Create it before any other thread.
#include <atomic>
#include <thread>

#include "platform/run_control.h"

namespace qtxfs::cli {

class InterruptWatch {
public:
    explicit InterruptWatch(RunControl& control);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool Interrupted() const { return signal_.load() != 0; }
    // 128 + the signal's number, as a shell reports a death by it: 130 for SIGINT, 143 for
    // SIGTERM; 130 when nothing was received.
    int ExitStatus() const;

private:
    RunControl& control_;
    std::atomic<int> signal_{0};  // the first interrupting signal
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace qtxfs::cli
