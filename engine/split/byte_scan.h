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

}  // namespace qtxfs
