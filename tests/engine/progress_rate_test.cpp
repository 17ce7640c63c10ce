// The rate and time left a progress line shows, and the short texts it shows them in.
#include "engine/progress_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qtxfs {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(ProgressRate, NeedsASecondBeforeItTellsARate) {
    ProgressRate rate;
    EXPECT_FALSE(rate.BytesPerSecond());
    rate.Add(0, 0);
    rate.Add(999, 100 * kMiB);
    EXPECT_FALSE(rate.BytesPerSecond());
    EXPECT_FALSE(rate.SecondsLeft(200 * kMiB));
    rate.Add(1000, 100 * kMiB);
    ASSERT_TRUE(rate.BytesPerSecond());
    EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 100.0 * kMiB);
}

// A fast start followed by a slower disk: after the window has passed, only the slow part counts.
TEST(ProgressRate, FollowsTheRecentPastOnly) {
    ProgressRate rate;
    std::uint64_t bytes = 0;
    for (std::uint64_t ms = 0; ms <= 3000; ms += 500, bytes += 500 * kMiB) rate.Add(ms, bytes);
    const std::uint64_t slowFrom = bytes - 500 * kMiB;
    for (std::uint64_t ms = 3500; ms <= 20000; ms += 500) rate.Add(ms, slowFrom + (ms - 3000) * kMiB / 100);
    ASSERT_TRUE(rate.BytesPerSecond());
    EXPECT_NEAR(*rate.BytesPerSecond(), 10.0 * kMiB, 1.0);
}

TEST(ProgressRate, ASmallerCountStartsAfresh) {
    ProgressRate rate;
    rate.Add(0, 0);
    rate.Add(2000, 200 * kMiB);
    ASSERT_TRUE(rate.BytesPerSecond());
    rate.Add(2500, 10);  // the next step began
    EXPECT_FALSE(rate.BytesPerSecond());
    rate.Add(4500, 10 + 20 * kMiB);
    ASSERT_TRUE(rate.BytesPerSecond());
    EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 10.0 * kMiB);
    rate.Reset();
    EXPECT_FALSE(rate.BytesPerSecond());
}

TEST(ProgressRate, SecondsLeftRoundsUpAndNeedsATotalAndARate) {
    ProgressRate rate;
    rate.Add(0, 0);
    rate.Add(2000, 200 * kMiB);  // 100 MiB/s
    struct Case {
        std::uint64_t total;
        std::optional<std::uint64_t> left;
    };
    const Case cases[] = {
        {0, std::nullopt},    // a stream: no total
        {200 * kMiB, 0},      // done
        {100 * kMiB, 0},      // past the total
        {300 * kMiB, 1},      // exactly one second
        {300 * kMiB + 1, 2},  // a little more is a second more
        {200 * kMiB + 7200 * 100 * kMiB, 7200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(rate.SecondsLeft(c.total), c.left);
    }
    ProgressRate stalled;
    stalled.Add(0, 5);
    stalled.Add(3000, 5);
    EXPECT_FALSE(stalled.SecondsLeft(100));
}

TEST(ProgressRate, TextsAtTheirEdges) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const Case sizes[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1.00 KiB"},
        {1536, "1.50 KiB"},
        {10 * 1024 - 6, "9.99 KiB"},
        {10 * 1024 - 5, "10.0 KiB"},  // rounds up into the next decimal
        {1023 * 1024, "1023 KiB"},
        {1024 * 1024 - 1, "1.00 MiB"},  // 1023.999 KiB is shown in the next unit, not as "1024 KiB"
        {std::uint64_t{1299} * kMiB, "1.27 GiB"},
        {std::uint64_t{3} << 40, "3.00 TiB"},
        {UINT64_MAX, "16.0 EiB"},
    };
    for (const Case& c : sizes) EXPECT_EQ(ShortByteText(c.bytes), c.text) << c.bytes;

    EXPECT_EQ(RateText(250.0 * kMiB), "250 MiB/s");
    EXPECT_EQ(RateText(0.4), "0 bytes/s");
    EXPECT_EQ(RateText(-5.0), "0 bytes/s");

    const struct {
        std::uint64_t seconds;
        const char* text;
    } clocks[] = {{0, "0:00"},       {7, "0:07"},       {59, "0:59"},
                  {60, "1:00"},      {750, "12:30"},    {3599, "59:59"},
                  {3600, "1:00:00"}, {3723, "1:02:03"}, {100 * 3600, "100:00:00"}};
    for (const auto& c : clocks) EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace qtxfs
