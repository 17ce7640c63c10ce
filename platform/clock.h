#pragma once
#include <cstdint>

namespace qtxfs {

// Milliseconds of a monotonic clock.
std::uint64_t MonotonicMilliseconds();
// The same clock kept in 32 bits, wrapping like a tick counter; differences stay right across a wrap.
std::uint32_t TickCount();
// Milliseconds since the system started (the About box's uptime).
std::uint64_t SystemUptimeMilliseconds();

}  // namespace qtxfs
