#pragma once
// The two SHA-1 compression paths behind Sha1Update: portable C++ and the x86 SHA extensions.
#include <cstddef>
#include <cstdint>

namespace qtxfs::detail {

void Sha1CompressPortable(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);
void Sha1CompressShaNi(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);
bool CpuHasShaExtensions();

}  // namespace qtxfs::detail
