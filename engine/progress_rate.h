#pragma once
// The rate and the time left of a running step, from the bytes it has done so far, and the short
// texts a progress line shows them in. Both screens use it: the terminal's line and the desktop
// program's progress dialog.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace qtxfs {

class ProgressRate {
public:
    // Bytes done by the step at a moment (milliseconds of any monotonic clock). A smaller count
    // than the last means a new step: what was seen before is forgotten.
    void Add(std::uint64_t milliseconds, std::uint64_t bytesDone);
    // Bytes per second over the last few seconds; nothing until a second has been seen.
    std::optional<double> BytesPerSecond() const;
    // Whole seconds until bytesTotal at that rate; nothing without a rate or a total.
    std::optional<std::uint64_t> SecondsLeft(std::uint64_t bytesTotal) const;
    void Reset();

private:
    struct Sample {
        std::uint64_t milliseconds;
        std::uint64_t bytes;
    };
    std::deque<Sample> samples_;
};

// "812 bytes", "1.5 KiB", "12.3 MiB", "1.21 GiB", "3.00 TiB": three significant digits, units of 1024.
std::string ShortByteText(std::uint64_t bytes);
// "250 MiB/s" (ShortByteText + "/s").
std::string RateText(double bytesPerSecond);
// "0:07", "12:30", "1:02:03": minutes and seconds, hours when there are any.
std::string ClockText(std::uint64_t seconds);

}  // namespace qtxfs
