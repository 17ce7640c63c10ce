#include "platform/text_conversion.h"

#include <gtest/gtest.h>

namespace qtxfs {
namespace {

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
    EXPECT_EQ(FromUtf8("a\xff" "b"), u"a\uFFFDb");
    EXPECT_EQ(FromUtf8("a\xc3"), u"a\uFFFD");           // cut sequence at the end
    EXPECT_EQ(FromUtf8("\xc0\x80"), u"\uFFFD\uFFFD");  // overlong form
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace qtxfs
