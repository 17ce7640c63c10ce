// A message past 4 GiB fed in many calls: the byte count must carry into its high word.
#include <vector>

#include <gtest/gtest.h>

#include "engine/digest/sha1.h"
#include "tests/support/openssl_sha1.h"

namespace qtxfs {
namespace {

TEST(Sha1Large, CountCarriesPastFourGiB) {
    std::vector<std::uint8_t> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
    const std::uint64_t total = (4ull << 30) + 5;
    Sha1Context ctx;
    Sha1Init(ctx);
    test::ReferenceSha1 ref;
    for (std::uint64_t done = 0; done < total;) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(block.size(), total - done));
        Sha1Update(ctx, block.data(), n);
        ref.Update(block.data(), n);
        done += n;
    }
    EXPECT_EQ(ctx.countHigh, 1u);
    EXPECT_EQ(ctx.countLow, 5u);
    Sha1Digest d;
    Sha1Final(ctx, d);
    EXPECT_EQ(DigestText(d), ref.Text());
}

}  // namespace
}  // namespace qtxfs
