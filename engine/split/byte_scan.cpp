#include "engine/split/byte_scan.h"

#include <immintrin.h>

#include <cstring>

namespace qtxfs {
namespace {

std::uint64_t CountScalar(const std::uint8_t* p, std::size_t n, std::uint8_t value) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += p[i] == value;
    return count;
}

// Byte lanes count matches by subtracting the all-ones compare result; they are folded into
// 64-bit sums before any lane can pass 255.
__attribute__((target("avx2"))) std::uint64_t CountAvx2(const std::uint8_t* p, std::size_t n, std::uint8_t value) {
    const __m256i needle = _mm256_set1_epi8(static_cast<char>(value));
    const __m256i zero = _mm256_setzero_si256();
    __m256i total = zero;
    std::size_t i = 0;
    while (n - i >= 128) {
        std::size_t blocks = (n - i) / 128;
        if (blocks > 63) blocks = 63;  // four matches per lane per block
        __m256i lanes = zero;
        for (std::size_t b = 0; b < blocks; ++b, i += 128) {
            const auto* v = reinterpret_cast<const __m256i*>(p + i);
            const __m256i c0 = _mm256_cmpeq_epi8(_mm256_loadu_si256(v), needle);
            const __m256i c1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 1), needle);
            const __m256i c2 = _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 2), needle);
            const __m256i c3 = _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 3), needle);
            lanes = _mm256_sub_epi8(lanes, _mm256_add_epi8(_mm256_add_epi8(c0, c1), _mm256_add_epi8(c2, c3)));
        }
        total = _mm256_add_epi64(total, _mm256_sad_epu8(lanes, zero));
    }
    alignas(32) std::uint64_t parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), total);
    return parts[0] + parts[1] + parts[2] + parts[3] + CountScalar(p + i, n - i, value);
}

std::uint64_t CountSse2(const std::uint8_t* p, std::size_t n, std::uint8_t value) {
    const __m128i needle = _mm_set1_epi8(static_cast<char>(value));
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero;
    std::size_t i = 0;
    while (n - i >= 64) {
        std::size_t blocks = (n - i) / 64;
        if (blocks > 63) blocks = 63;  // four matches per lane per block
        __m128i lanes = zero;
        for (std::size_t b = 0; b < blocks; ++b, i += 64) {
            const auto* v = reinterpret_cast<const __m128i*>(p + i);
            const __m128i c0 = _mm_cmpeq_epi8(_mm_loadu_si128(v), needle);
            const __m128i c1 = _mm_cmpeq_epi8(_mm_loadu_si128(v + 1), needle);
            const __m128i c2 = _mm_cmpeq_epi8(_mm_loadu_si128(v + 2), needle);
            const __m128i c3 = _mm_cmpeq_epi8(_mm_loadu_si128(v + 3), needle);
            lanes = _mm_sub_epi8(lanes, _mm_add_epi8(_mm_add_epi8(c0, c1), _mm_add_epi8(c2, c3)));
        }
        total = _mm_add_epi64(total, _mm_sad_epu8(lanes, zero));
    }
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(total)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total))) +
           CountScalar(p + i, n - i, value);
}

using CountFn = std::uint64_t (*)(const std::uint8_t*, std::size_t, std::uint8_t);

CountFn PickCount() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? CountAvx2 : CountSse2;
}

const CountFn g_count = PickCount();

}  // namespace

std::uint64_t CountByte(const std::uint8_t* data, std::size_t length, std::uint8_t value) {
    return g_count(data, length, value);
}

std::size_t FindNthByte(const std::uint8_t* data, std::size_t length, std::uint8_t value, std::uint64_t n,
                        std::uint64_t& found) {
    // Long runs without the n-th match are the common case for large n: count in large
    // chunks and only walk the chunk holding the match byte by byte with memchr.
    constexpr std::size_t kChunk = 4096;
    std::size_t at = 0;
    while (at < length) {
        const std::size_t chunk = length - at < kChunk ? length - at : kChunk;
        if (n > 64) {
            const std::uint64_t inChunk = CountByte(data + at, chunk, value);
            if (inChunk < n) {
                n -= inChunk;
                found += inChunk;
                at += chunk;
                continue;
            }
        }
        const std::uint8_t* p = data + at;
        const std::uint8_t* end = p + chunk;
        while (p < end) {
            const void* hit = std::memchr(p, value, static_cast<std::size_t>(end - p));
            if (hit == nullptr) break;
            p = static_cast<const std::uint8_t*>(hit) + 1;
            ++found;
            if (--n == 0) return static_cast<std::size_t>(p - 1 - data);
        }
        at += chunk;
    }
    return length;
}

}  // namespace qtxfs
