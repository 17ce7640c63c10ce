/*
 * Checks the SHA-1 code against fixed digests and against OpenSSL, with messages cut into pieces
 * in many ways, since the cuts must not change the digest. A context goes through Sha1Init, any
 * number of updates and then Sha1Final. The parameterised tests run once per engine: the fixture
 * switches the engine in use, a setting that outlives a single test, and puts the earlier one back
 * afterwards.
 */
#include "engine/digest/sha1.h"

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/openssl_sha1.h"

namespace qtxfs {

// Also the suffix of the test names, where googletest takes only letters, digits and underscores.
static const char* EngineName(Sha1Engine engine) {
    return engine == Sha1Engine::Portable ? "Portable" : "ShaExtensions";
}

// The parameter in failure messages.
static void PrintTo(Sha1Engine engine, std::ostream* out) { *out << EngineName(engine); }

namespace {

std::u16string Digest(const std::string& message, std::size_t piece) {
    Sha1Context ctx;
    Sha1Init(ctx);
    // The piece must not be 0, or the loop would not advance. 65 bytes in pieces of 64 give
    // updates of 64 and 1; an empty message gives none.
    for (std::size_t at = 0; at < message.size(); at += piece) {
        const std::size_t n = std::min(piece, message.size() - at);
        Sha1Update(ctx, message.data() + at, static_cast<std::uint32_t>(n));
    }
    Sha1Digest d;
    Sha1Final(ctx, d);
    return DigestText(d);
}

// Runs each test once per compression path the CPU offers.
class Sha1Test : public ::testing::TestWithParam<Sha1Engine> {
protected:
    void SetUp() override {
        if (!Sha1EngineAvailable(GetParam())) GTEST_SKIP() << "CPU has no SHA extensions";
        previous_ = Sha1ActiveEngine();
        ASSERT_TRUE(Sha1UseEngine(GetParam()));
    }
    void TearDown() override { Sha1UseEngine(previous_); }
    // TearDown runs even when SetUp skipped before storing the engine in use; it then selects
    // Portable.
    Sha1Engine previous_ = Sha1Engine::Portable;
};

TEST_P(Sha1Test, KnownVectors) {
    struct Case {
        std::string message;
        const char16_t* digest;
    };
    const std::vector<Case> cases = {
        {"", u"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", u"A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", u"84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {std::string(1000000, 'a'), u"34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    for (const auto& c : cases) {
        // One update with the whole message, then one per byte. The + 1 keeps the piece above 0
        // for the empty message.
        EXPECT_EQ(Digest(c.message, c.message.size() + 1), c.digest) << c.message.size();
        EXPECT_EQ(Digest(c.message, 1), c.digest) << c.message.size();
    }
}

TEST_P(Sha1Test, AnySplitOfRandomDataMatchesOpenSsl) {
    std::mt19937_64 rng(42);
    // Padding takes at least 9 bytes, a marker and an 8-byte length: 55 bytes still fit one
    // 64-byte block, 56 need a second, and 119 and 120 lie on either side of the next such step.
    for (std::size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 300000}) {
        std::string data(size, '\0');
        for (auto& ch : data) ch = static_cast<char>(rng());
        test::ReferenceSha1 ref;
        ref.Update(data.data(), data.size());
        const std::u16string expected = ref.Text();
        for (std::size_t piece : {1, 3, 63, 64, 65, 4096, 131072}) {
            EXPECT_EQ(Digest(data, piece), expected) << "size " << size << " piece " << piece;
        }
        // Irregular pieces, so the pending block is filled from every offset.
        Sha1Context ctx;
        Sha1Init(ctx);
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 200, size - at);
            Sha1Update(ctx, data.data() + at, static_cast<std::uint32_t>(n));
            at += n;
        }
        Sha1Digest d;
        Sha1Final(ctx, d);
        EXPECT_EQ(DigestText(d), expected) << "irregular pieces, size " << size;
    }
}

// A file's digest and its part's are taken over the same bytes in one pass, while the two
// messages sit at any offsets within their blocks.
TEST_P(Sha1Test, BothMessagesOverSharedBytesMatchOpenSsl) {
    std::mt19937_64 rng(7);
    std::string shared(5000, '\0');
    for (auto& ch : shared) ch = static_cast<char>(rng());
    struct Case {
        std::size_t firstLead, secondLead;
    };
    // The leads set how full each pending block is when the shared bytes begin: 64 leaves it
    // empty, while 100 and 36 both leave 36 bytes pending though the counts differ.
    const Case cases[] = {{0, 0}, {0, 1}, {1, 0}, {5, 63}, {63, 5}, {64, 7}, {100, 36}, {37, 37}};
    for (const Case& c : cases) {
        const std::string firstLead(c.firstLead, 'x'), secondLead(c.secondLead, 'y');
        Sha1Context first, second;
        Sha1Init(first);
        Sha1Init(second);
        Sha1Update(first, firstLead.data(), static_cast<std::uint32_t>(firstLead.size()));
        Sha1Update(second, secondLead.data(), static_cast<std::uint32_t>(secondLead.size()));
        for (std::size_t at = 0; at < shared.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 700, shared.size() - at);
            Sha1UpdateBoth(first, second, shared.data() + at, static_cast<std::uint32_t>(n));
            at += n;
        }
        // Each context must end as if its own lead and the shared bytes had been hashed alone.
        for (auto [context, lead] : {std::pair{&first, &firstLead}, std::pair{&second, &secondLead}}) {
            test::ReferenceSha1 ref;
            ref.Update(lead->data(), lead->size());
            ref.Update(shared.data(), shared.size());
            Sha1Digest d;
            Sha1Final(*context, d);
            EXPECT_EQ(DigestText(d), ref.Text()) << "leads " << c.firstLead << "/" << c.secondLead;
        }
    }
}

// Both engines are listed whatever the CPU; SetUp skips one it lacks.
INSTANTIATE_TEST_SUITE_P(Engines, Sha1Test, ::testing::Values(Sha1Engine::Portable, Sha1Engine::ShaExtensions),
                         [](const auto& test) { return std::string(EngineName(test.param)); });

TEST(Sha1, ZeroLengthUpdateChangesNothing) {
    Sha1Context ctx;
    Sha1Init(ctx);
    // With length 0 the null pointer must not be read, and the digest stays that of the empty
    // message.
    Sha1Update(ctx, nullptr, 0);
    EXPECT_EQ(ctx.countLow, 0u);
    Sha1Digest d;
    Sha1Final(ctx, d);
    EXPECT_EQ(DigestText(d), u"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

}  // namespace
}  // namespace qtxfs
