/*
 * Compares number, size and time texts with exact expected strings, taken from tables of inputs
 * and results.
 */
#include "engine/text_forms.h"

#include <gtest/gtest.h>

namespace qtxfs {
namespace {

// The sign doesn't count as a digit: -123 gets no comma, -1234 gets one.
TEST(GroupedDecimalText, CommaEveryThirdDigit) {
    const std::pair<std::int64_t, const char16_t*> cases[] = {
        {0, u"0"},
        {999, u"999"},
        {1000, u"1,000"},
        {1000000, u"1,000,000"},
        {123456789, u"123,456,789"},
        {-1234, u"-1,234"},
        {-123, u"-123"},
        {INT64_MAX, u"9,223,372,036,854,775,807"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(GroupedDecimalText(value), text) << value;
}

TEST(SizeText, FormsOfEachRange) {
    // 1,024 bytes still have no second figure. Above that the count is divided by the largest unit
    // it reaches: 1048575 / 1024 gives 1023.9990 KB, and one byte more is 1.0000 MB. From MB on
    // the text ends in a period.
    const std::pair<std::int64_t, const char16_t*> cases[] = {
        {0, u"0 bytes"},
        {1024, u"1,024 bytes"},
        {1025, u"1,025 bytes (1.0010 KB)"},
        {1536, u"1,536 bytes (1.5000 KB)"},
        {1048575, u"1,048,575 bytes (1023.9990 KB)"},
        {1048576, u"1,048,576 bytes (1.0000 MB)."},
        {1048577, u"1,048,577 bytes (1.0000 MB)."},
        {123456789, u"123,456,789 bytes (117.7376 MB)."},
        {1073741824, u"1,073,741,824 bytes (1.0000 GB)."},
        {4294967297, u"4,294,967,297 bytes (4.0000 GB)."},
        {5368709120, u"5,368,709,120 bytes (5.0000 GB)."},
        {1099511627776, u"1,099,511,627,776 bytes (1.0000 TB)."},
        {1099511627777, u"1,099,511,627,777 bytes (1.0000 TB)."},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(ElapsedTimeText, SpacePaddedFieldsAndExactMilliseconds) {
    // 3723004 ms are 1 h, 2 min, 3 s and 4 ms. The fields drop the rest, so 999 ms show 0 seconds,
    // and hours aren't turned into days.
    const std::pair<std::uint64_t, const char16_t*> cases[] = {
        {3723004, u" 1: 2: 3 [ 3,723,004 ms ]"},
        {999, u" 0: 0: 0 [ 999 ms ]"},
        {59999, u" 0: 0:59 [ 59,999 ms ]"},
        {360000000, u"100: 0: 0 [ 360,000,000 ms ]"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(ElapsedTimeText(ms), text) << ms;
}

}  // namespace
}  // namespace qtxfs
