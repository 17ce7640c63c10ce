#pragma once
// SHA-1 (FIPS 180-1). A digest is kept and shown only as its 40-character upper-case text.
#include <array>
#include <cstdint>
#include <string>

namespace qtxfs {

struct Sha1Context {
    std::uint32_t countLow = 0;   // bytes fed so far, low 32 bits
    std::uint32_t countHigh = 0;  // carry of the low word
    std::uint32_t state[5] = {};
    std::uint8_t pending[64] = {};
};

using Sha1Digest = std::array<std::uint8_t, 20>;

void Sha1Init(Sha1Context& context);
void Sha1Update(Sha1Context& context, const void* data, std::uint32_t length);
// The same bytes into two messages (say a file and the part of it being written) in one pass:
// with the SHA extensions the two cost little more than one.
void Sha1UpdateBoth(Sha1Context& first, Sha1Context& second, const void* data, std::uint32_t length);
// Pads, appends the bit length and writes the digest; the context is not reset.
void Sha1Final(Sha1Context& context, Sha1Digest& digest);
// 40 upper-case hexadecimal digits.
std::u16string DigestText(const Sha1Digest& digest);

// Which compression path Sha1Update uses. The fastest available one is chosen at start;
// tests force each in turn.
enum class Sha1Engine { Portable, ShaExtensions };
bool Sha1EngineAvailable(Sha1Engine engine);
Sha1Engine Sha1ActiveEngine();
// False (and no change) when the CPU lacks the engine.
bool Sha1UseEngine(Sha1Engine engine);

}  // namespace qtxfs
