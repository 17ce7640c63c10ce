// The vectorised counting and finding against plain loops, over lengths and alignments that
// cross every vector and chunk edge.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/split/byte_scan.h"

namespace qtxfs {
namespace {

TEST(ByteScan, CountAndFindAgreeWithPlainLoops) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> data(250000);  // room for the longest length at the last start
    // Dense and sparse terminators, and a run long enough to overflow a byte lane.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = random() % 9 == 0 ? 10 : static_cast<std::uint8_t>(random());
    std::fill(data.begin() + 100000, data.begin() + 170000, 10);
    for (std::size_t offset : {0, 1, 31, 33}) {
        for (std::size_t length : {0, 1, 31, 32, 33, 127, 128, 129, 4095, 4097, 65537, 70000, 131072, 150000}) {
            for (std::size_t start : {std::size_t{0}, std::size_t{95000}}) {
                const std::uint8_t* p = data.data() + start + offset;
                std::uint64_t expected = 0;
                for (std::size_t i = 0; i < length; ++i) expected += p[i] == 10;
                ASSERT_EQ(CountByte(p, length, 10), expected) << offset << " " << length << " " << start;
                for (std::uint64_t n : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{65}, std::uint64_t{1000},
                                        expected, expected + 1}) {
                    if (n == 0) continue;
                    std::size_t where = length;
                    std::uint64_t seen = 0;
                    for (std::size_t i = 0; i < length; ++i)
                        if (p[i] == 10 && ++seen == n) {
                            where = i;
                            break;
                        }
                    std::uint64_t found = 0;
                    ASSERT_EQ(FindNthByte(p, length, 10, n, found), where) << length << " n=" << n;
                    if (where == length) {
                        EXPECT_EQ(found, expected);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qtxfs
