#pragma once
// The hot loops of the line count and the split by lines: counting and finding one byte value.
// Vectorised with AVX2 where the CPU has it, SSE2 otherwise.
#include <cstddef>
#include <cstdint>

namespace qtxfs {

// Number of bytes equal to value.
std::uint64_t CountByte(const std::uint8_t* data, std::size_t length, std::uint8_t value);

// Position of the n-th byte equal to value (n >= 1). When there are fewer than n, returns
// length and adds the number found to found.
std::size_t FindNthByte(const std::uint8_t* data, std::size_t length, std::uint8_t value, std::uint64_t n,
                        std::uint64_t& found);

// The next piece of a window for the sub-file being filled: up to its size, or up to and
// including its last line's terminator (perUnit is bytes or lines per sub-file; filled counts
// what the sub-file holds so far and is advanced). True when the piece completes the sub-file.
struct WindowPiece {
    std::size_t length = 0;
    bool completes = false;
};
inline WindowPiece NextWindowPiece(const std::uint8_t* data, std::size_t available, bool byLines,
                                   std::uint8_t terminator, std::uint64_t perUnit, std::uint64_t& filled) {
    if (byLines) {
        std::uint64_t found = 0;
        const std::size_t hit = FindNthByte(data, available, terminator, perUnit - filled, found);
        if (hit < available) return {hit + 1, true};
        filled += found;
        return {available, false};
    }
    const std::uint64_t rest = perUnit - filled;
    const std::size_t length = rest < available ? static_cast<std::size_t>(rest) : available;
    filled += length;
    return {length, filled == perUnit};
}

}  // namespace qtxfs
