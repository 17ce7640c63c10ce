// SHA-1 compression with the x86 SHA extensions; chosen at run time when the CPU has them.
#include "engine/digest/sha1_compress.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

namespace qtxfs::detail {

bool CpuHasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

#define QTXFS_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

QTXFS_SHA_TARGET inline __m128i FourRounds(__m128i abcd, __m128i e, int group) {
    switch (group / 5) {
        case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
        case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
        case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
        default: return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

// Compresses kLanes independent messages block by block, interleaved. One message is a chain
// of dependent round instructions that leaves most of the core idle; a second one fills those
// gaps, so two messages cost little more than one. Fully unrolled: the group numbers are
// constants, which the round instruction needs.
template <int kLanes>
QTXFS_SHA_TARGET inline void CompressLanes(std::uint32_t* const states[kLanes], const std::uint8_t* const data[kLanes],
                                           std::size_t blocks) {
    const __m128i kByteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd[kLanes];
    __m128i e[kLanes];
    const std::uint8_t* in[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        abcd[l] = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(states[l])), 0x1B);
        e[l] = _mm_set_epi32(static_cast<int>(states[l][4]), 0, 0, 0);
        in[l] = data[l];
    }
    while (blocks-- > 0) {
        __m128i w[kLanes][4];  // the last four message-schedule words of each lane
        __m128i abcdSaved[kLanes];
        __m128i eSaved[kLanes];
        __m128i previous[kLanes];  // abcd before the last group: the next group's E
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
#pragma GCC unroll 2
            for (int l = 0; l < kLanes; ++l) {
                __m128i& m = w[l][g & 3];
                if (g < 4) {
                    m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[l] + 16 * g)), kByteSwap);
                } else {
                    m = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m, w[l][(g + 1) & 3]), w[l][(g + 2) & 3]),
                                           w[l][(g + 3) & 3]);
                }
                __m128i groupE;
                if (g == 0) {
                    abcdSaved[l] = abcd[l];
                    eSaved[l] = e[l];
                    groupE = _mm_add_epi32(e[l], m);
                } else {
                    groupE = _mm_sha1nexte_epu32(previous[l], m);
                }
                previous[l] = abcd[l];
                abcd[l] = FourRounds(abcd[l], groupE, g);
            }
        }
        for (int l = 0; l < kLanes; ++l) {
            e[l] = _mm_sha1nexte_epu32(previous[l], eSaved[l]);
            abcd[l] = _mm_add_epi32(abcd[l], abcdSaved[l]);
            in[l] += 64;
        }
    }
    for (int l = 0; l < kLanes; ++l) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[l]), _mm_shuffle_epi32(abcd[l], 0x1B));
        states[l][4] = static_cast<std::uint32_t>(_mm_extract_epi32(e[l], 3));
    }
}

}  // namespace

QTXFS_SHA_TARGET void Sha1CompressShaNi(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks) {
    std::uint32_t* const states[1] = {state};
    const std::uint8_t* const inputs[1] = {data};
    CompressLanes<1>(states, inputs, blocks);
}

QTXFS_SHA_TARGET void Sha1CompressPairShaNi(std::uint32_t first[5], const std::uint8_t* firstData,
                                            std::uint32_t second[5], const std::uint8_t* secondData,
                                            std::size_t blocks) {
    std::uint32_t* const states[2] = {first, second};
    const std::uint8_t* const inputs[2] = {firstData, secondData};
    CompressLanes<2>(states, inputs, blocks);
}

}  // namespace qtxfs::detail

#else

namespace qtxfs::detail {
bool CpuHasShaExtensions() { return false; }
void Sha1CompressShaNi(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks) {
    Sha1CompressPortable(state, data, blocks);
}
void Sha1CompressPairShaNi(std::uint32_t first[5], const std::uint8_t* firstData, std::uint32_t second[5],
                           const std::uint8_t* secondData, std::size_t blocks) {
    Sha1CompressPairPortable(first, firstData, second, secondData, blocks);
}
}  // namespace qtxfs::detail

#endif
