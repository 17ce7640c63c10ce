#pragma once
// A start-stop stopwatch adding whole milliseconds to a 32-bit total (it wraps as the counter
// it feeds does).
#include <cstdint>

#include "platform/clock.h"

namespace qtxfs {

class Stopwatch {
public:
    explicit Stopwatch(std::uint32_t& total) : total_(total) {}

    void Start() {
        started_ = TickCount();
        running_ = true;
    }
    void Stop() {
        if (!running_) return;
        total_ += TickCount() - started_;
        running_ = false;
    }
    bool Running() const { return running_; }

private:
    std::uint32_t& total_;
    std::uint32_t started_ = 0;
    bool running_ = false;
};

}  // namespace qtxfs
