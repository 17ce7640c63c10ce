#include "platform/clock.h"

#include <ctime>

namespace qtxfs {

namespace {
std::uint64_t Read(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}
}  // namespace

std::uint64_t MonotonicMilliseconds() { return Read(CLOCK_MONOTONIC); }
std::uint32_t TickCount() { return static_cast<std::uint32_t>(Read(CLOCK_MONOTONIC)); }
std::uint64_t SystemUptimeMilliseconds() { return Read(CLOCK_BOOTTIME); }

}  // namespace qtxfs
