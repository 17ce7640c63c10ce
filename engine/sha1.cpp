#include "engine/sha1.h"

#include <atomic>
#include <cstring>

#include "engine/sha1_compress.h"

namespace qtxfs {

namespace detail {

namespace {
inline std::uint32_t Rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline std::uint32_t LoadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
}  // namespace

void Sha1CompressPortable(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t w[80];
        for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(data + 4 * t);
        for (int t = 16; t < 80; ++t) w[t] = Rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t wt) {
            const std::uint32_t temp = Rol(a, 5) + f + e + k + wt;
            e = d;
            d = c;
            c = Rol(b, 30);
            b = a;
            a = temp;
        };
        for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), 0x5A827999u, w[t]);
        for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ED9EBA1u, w[t]);
        for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[t]);
        for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xCA62C1D6u, w[t]);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

}  // namespace detail

namespace {

using CompressFn = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t);

CompressFn BestCompress() {
    return detail::CpuHasShaExtensions() ? detail::Sha1CompressShaNi : detail::Sha1CompressPortable;
}

std::atomic<CompressFn> g_compress{BestCompress()};

}  // namespace

bool Sha1EngineAvailable(Sha1Engine engine) {
    return engine == Sha1Engine::Portable || detail::CpuHasShaExtensions();
}

Sha1Engine Sha1ActiveEngine() {
    return g_compress.load() == detail::Sha1CompressShaNi ? Sha1Engine::ShaExtensions : Sha1Engine::Portable;
}

bool Sha1UseEngine(Sha1Engine engine) {
    if (!Sha1EngineAvailable(engine)) return false;
    g_compress = engine == Sha1Engine::ShaExtensions ? detail::Sha1CompressShaNi : detail::Sha1CompressPortable;
    return true;
}

void Sha1Init(Sha1Context& context) {
    context.countLow = 0;
    context.countHigh = 0;
    context.state[0] = 0x67452301u;
    context.state[1] = 0xEFCDAB89u;
    context.state[2] = 0x98BADCFEu;
    context.state[3] = 0x10325476u;
    context.state[4] = 0xC3D2E1F0u;
}

void Sha1Update(Sha1Context& context, const void* data, std::uint32_t length) {
    if (length == 0) return;
    const auto* in = static_cast<const std::uint8_t*>(data);
    const std::uint32_t used = context.countLow & 63u;
    context.countLow += length;
    if (context.countLow < length) ++context.countHigh;

    const CompressFn compress = g_compress.load(std::memory_order_relaxed);
    std::uint32_t offset = 0;
    if (used != 0) {
        const std::uint32_t room = 64 - used;
        if (length < room) {
            std::memcpy(context.pending + used, in, length);
            return;
        }
        std::memcpy(context.pending + used, in, room);
        compress(context.state, context.pending, 1);
        offset = room;
    }
    const std::uint32_t blocks = (length - offset) / 64;
    if (blocks > 0) {
        compress(context.state, in + offset, blocks);
        offset += blocks * 64;
    }
    if (offset < length) std::memcpy(context.pending, in + offset, length - offset);
}

void Sha1Final(Sha1Context& context, Sha1Digest& digest) {
    const std::uint32_t high = (context.countHigh << 3) | (context.countLow >> 29);
    const std::uint32_t low = context.countLow << 3;
    std::uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<std::uint8_t>(high >> (24 - 8 * i));
        bits[4 + i] = static_cast<std::uint8_t>(low >> (24 - 8 * i));
    }
    static const std::uint8_t kPad[64] = {0x80};
    const std::uint32_t r = context.countLow & 63u;
    Sha1Update(context, kPad, r < 56 ? 56 - r : 120 - r);
    Sha1Update(context, bits, 8);
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<std::uint8_t>(context.state[i] >> (24 - 8 * k));
    }
}

std::u16string DigestText(const Sha1Digest& digest) {
    static const char kHex[] = "0123456789ABCDEF";
    std::u16string text;
    text.reserve(40);
    for (std::uint8_t b : digest) {
        text.push_back(static_cast<char16_t>(kHex[b >> 4]));
        text.push_back(static_cast<char16_t>(kHex[b & 15]));
    }
    return text;
}

}  // namespace qtxfs
