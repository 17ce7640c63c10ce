#include "platform/text_conversion.h"

#include <gtest/gtest.h>

namespace qtxfs {
namespace {

// Paths are refused unless their bytes survive the trip, so no other file is named.
TEST(Utf8, TellsWellFormedTextFromBytesThatWouldBeReplaced) {
    for (const char* good : {"", "plain", "caf\xC3\xA9", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80"})
        EXPECT_TRUE(IsUtf8(good)) << good;
    for (const char* bad : {"od\xFE", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_FALSE(IsUtf8(bad)) << bad;
}

TEST(SingleByte, KeepsLatin1AndStopsAtFirstWiderCharacter) {
    EXPECT_EQ(ToSingleByte(u"abc\u00e9\u00ff"), std::string("abc\xe9\xff"));
    EXPECT_EQ(ToSingleByte(u"ab\u0100cd"), "ab");
    EXPECT_EQ(ToSingleByte(u""), "");
    EXPECT_EQ(FromSingleByte(std::string("\xe9\x01z")), u"\u00e9\u0001z");
}

TEST(Utf8, RoundTripsEveryPlane) {
    const std::u16string text = u"a\u00e9\u20ac\U0001F600z";
    EXPECT_EQ(ToUtf8(text), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
}

TEST(Utf8, ReplacesBrokenInput) {
    EXPECT_EQ(FromUtf8("a\xff"
                       "b"),
              u"a\uFFFDb");
    EXPECT_EQ(FromUtf8("a\xc3"), u"a\uFFFD");          // cut sequence at the end
    EXPECT_EQ(FromUtf8("\xc0\x80"), u"\uFFFD\uFFFD");  // overlong form
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace qtxfs
