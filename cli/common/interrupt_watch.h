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

    bool Interrupted() const { return interrupted_.load(); }

private:
    RunControl& control_;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace qtxfs::cli
