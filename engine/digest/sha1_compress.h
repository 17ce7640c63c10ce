#pragma once
// The two SHA-1 compression paths behind Sha1Update and Sha1UpdateBoth: portable C++ and the x86
// SHA extensions.
#include <cstddef>
#include <cstdint>

namespace qtxfs::detail {

void Sha1CompressPortable(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);
void Sha1CompressShaNi(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);
// The same number of blocks of two messages, each from its own data.
void Sha1CompressPairPortable(std::uint32_t first[5], const std::uint8_t* firstData, std::uint32_t second[5],
                              const std::uint8_t* secondData, std::size_t blocks);
void Sha1CompressPairShaNi(std::uint32_t first[5], const std::uint8_t* firstData, std::uint32_t second[5],
                           const std::uint8_t* secondData, std::size_t blocks);
bool CpuHasShaExtensions();

}  // namespace qtxfs::detail
