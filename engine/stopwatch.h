#pragma once
// A start-stop stopwatch feeding a 32-bit millisecond counter: the first call starts it, the
// next adds the time since then to the counter and stops it.
#include <cstdint>

#include "platform/clock.h"

namespace qtxfs {

class Stopwatch {
public:
    explicit Stopwatch(std::uint32_t& counter) : counter_(counter) {}

    void Toggle() {
        const std::uint32_t now = TickCount();
        if (running_) counter_ += now - started_;
        started_ = now;
        running_ = !running_;
    }
    bool Running() const { return running_; }
    // Idle again, without counting.
    void Reset() { running_ = false; }

private:
    std::uint32_t& counter_;
    std::uint32_t started_ = 0;
    bool running_ = false;
};

}  // namespace qtxfs
