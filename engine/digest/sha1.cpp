#include "engine/digest/sha1.h"

#include <atomic>
#include <cstring>

#include "engine/digest/sha1_compress.h"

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

void Sha1CompressPairPortable(std::uint32_t first[5], const std::uint8_t* firstData, std::uint32_t second[5],
                              const std::uint8_t* secondData, std::size_t blocks) {
    Sha1CompressPortable(first, firstData, blocks);
    Sha1CompressPortable(second, secondData, blocks);
}

}  // namespace detail

namespace {

struct Compressors {
    void (*one)(std::uint32_t*, const std::uint8_t*, std::size_t);
    void (*pair)(std::uint32_t*, const std::uint8_t*, std::uint32_t*, const std::uint8_t*, std::size_t);
};

constexpr Compressors kPortable{detail::Sha1CompressPortable, detail::Sha1CompressPairPortable};
constexpr Compressors kShaExtensions{detail::Sha1CompressShaNi, detail::Sha1CompressPairShaNi};

std::atomic<const Compressors*> g_compressors{detail::CpuHasShaExtensions() ? &kShaExtensions : &kPortable};

const Compressors& ActiveCompressors() { return *g_compressors.load(std::memory_order_relaxed); }

// Completes the block the context has pending with the first bytes of `in` and returns how many
// it took: none when nothing is pending, all of them when they do not fill it. Call before Count.
std::uint32_t FillPending(Sha1Context& context, const std::uint8_t* in, std::uint32_t length, const Compressors& c) {
    const std::uint32_t used = context.countLow & 63u;
    if (used == 0) return 0;
    const std::uint32_t room = 64 - used;
    if (length < room) {
        std::memcpy(context.pending + used, in, length);
        return length;
    }
    std::memcpy(context.pending + used, in, room);
    c.one(context.state, context.pending, 1);
    return room;
}

void KeepTail(Sha1Context& context, const std::uint8_t* in, std::uint32_t from, std::uint32_t length) {
    if (from < length) std::memcpy(context.pending, in + from, length - from);
}

void Count(Sha1Context& context, std::uint32_t length) {
    context.countLow += length;
    if (context.countLow < length) ++context.countHigh;
}

}  // namespace

bool Sha1EngineAvailable(Sha1Engine engine) { return engine == Sha1Engine::Portable || detail::CpuHasShaExtensions(); }

Sha1Engine Sha1ActiveEngine() {
    return g_compressors.load() == &kShaExtensions ? Sha1Engine::ShaExtensions : Sha1Engine::Portable;
}

bool Sha1UseEngine(Sha1Engine engine) {
    if (!Sha1EngineAvailable(engine)) return false;
    g_compressors = engine == Sha1Engine::ShaExtensions ? &kShaExtensions : &kPortable;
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
    const Compressors& c = ActiveCompressors();
    std::uint32_t offset = FillPending(context, in, length, c);
    const std::uint32_t blocks = (length - offset) / 64;
    if (blocks > 0) c.one(context.state, in + offset, blocks);
    offset += blocks * 64;
    KeepTail(context, in, offset, length);
    Count(context, length);
}

void Sha1UpdateBoth(Sha1Context& first, Sha1Context& second, const void* data, std::uint32_t length) {
    if (length == 0) return;
    const auto* in = static_cast<const std::uint8_t*>(data);
    const Compressors& c = ActiveCompressors();
    // The two messages may sit at different places in their blocks: each starts its blocks
    // where its pending one was completed.
    const std::uint32_t firstAt = FillPending(first, in, length, c);
    const std::uint32_t secondAt = FillPending(second, in, length, c);
    const std::uint32_t firstBlocks = (length - firstAt) / 64;
    const std::uint32_t secondBlocks = (length - secondAt) / 64;
    const std::uint32_t together = firstBlocks < secondBlocks ? firstBlocks : secondBlocks;
    if (together > 0) c.pair(first.state, in + firstAt, second.state, in + secondAt, together);
    if (firstBlocks > together) c.one(first.state, in + firstAt + together * 64, firstBlocks - together);
    if (secondBlocks > together) c.one(second.state, in + secondAt + together * 64, secondBlocks - together);
    KeepTail(first, in, firstAt + firstBlocks * 64, length);
    KeepTail(second, in, secondAt + secondBlocks * 64, length);
    Count(first, length);
    Count(second, length);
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
