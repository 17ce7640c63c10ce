#pragma once
// The text forms of numbers, sizes and durations that every screen shows.
#include <cstdint>
#include <string>

namespace qtxfs {

// Plain decimal with a comma after every third digit from the right: 1000 -> "1,000".
std::u16string GroupedDecimalText(std::int64_t value);

// "1,536 bytes (1.5000 KB)", "5,368,709,120 bytes (5.0000 GB)." and so on, units of 1024.
// Exactly 1 MiB, 1 GiB and 1 TiB take the form of the unit they equal ("(1.0000 MB).").
std::u16string SizeText(std::int64_t bytes);

// "%2i:%2i:%2i [ %s ms ]": hours, minutes, seconds (space-padded) and the exact milliseconds.
std::u16string ElapsedTimeText(std::uint64_t milliseconds);

}  // namespace qtxfs
