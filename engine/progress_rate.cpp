#include "engine/progress_rate.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qtxfs {

namespace {

// The rate is taken over this much of the recent past: long enough to smooth the bursts of
// write-back, short enough to follow a slower disk or a busy network.
constexpr std::uint64_t kWindowMilliseconds = 5000;
constexpr std::uint64_t kLeastSpanMilliseconds = 1000;

}  // namespace

void ProgressRate::Add(std::uint64_t milliseconds, std::uint64_t bytesDone) {
    if (!samples_.empty() && (bytesDone < samples_.back().bytes || milliseconds < samples_.back().milliseconds)) {
        samples_.clear();
    }
    samples_.push_back({milliseconds, bytesDone});
    // Keep one sample at or before the window's start so the span covers the whole window.
    while (samples_.size() > 2 && milliseconds - samples_[1].milliseconds >= kWindowMilliseconds) {
        samples_.pop_front();
    }
}

std::optional<double> ProgressRate::BytesPerSecond() const {
    if (samples_.size() < 2) return std::nullopt;
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const std::uint64_t span = last.milliseconds - first.milliseconds;
    if (span < kLeastSpanMilliseconds) return std::nullopt;
    return static_cast<double>(last.bytes - first.bytes) * 1000.0 / static_cast<double>(span);
}

std::optional<std::uint64_t> ProgressRate::SecondsLeft(std::uint64_t bytesTotal) const {
    const std::optional<double> rate = BytesPerSecond();
    if (!rate || *rate <= 0.0 || bytesTotal == 0 || samples_.empty()) return std::nullopt;
    const std::uint64_t done = samples_.back().bytes;
    if (done >= bytesTotal) return 0;
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(bytesTotal - done) / *rate));
}

void ProgressRate::Reset() { samples_.clear(); }

std::string ShortByteText(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    // Three significant digits; a value that rounds up to 1024 moves to the next unit.
    const int decimals = value < 9.995 ? 2 : (value < 99.95 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    if (decimals == 0 && std::atof(text) >= 1024.0 && unit < 5) {
        std::snprintf(text, sizeof text, "%.2f", value / 1024.0);
        ++unit;
    }
    return std::string(text) + " " + kUnits[unit];
}

std::string RateText(double bytesPerSecond) {
    const double clamped = bytesPerSecond < 0.0 ? 0.0 : bytesPerSecond;
    return ShortByteText(static_cast<std::uint64_t>(clamped + 0.5)) + "/s";
}

std::string ClockText(std::uint64_t seconds) {
    const std::uint64_t h = seconds / 3600;
    const std::uint64_t m = seconds / 60 % 60;
    const std::uint64_t s = seconds % 60;
    char text[48];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, h, m, s);
    } else {
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, m, s);
    }
    return text;
}

}  // namespace qtxfs
