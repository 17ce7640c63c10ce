#include <gtest/gtest.h>

#include "config/base64.h"

namespace qtxfs {
namespace {

TEST(Base64, EncodesWithPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64Encode(bytes), text) << text;
        EXPECT_EQ(Base64Decode(text), bytes) << text;
    }
}

TEST(Base64, DecodingIsLenientAboutWhatIsNotAlphabet) {
    const std::pair<const char*, const char*> cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},  // line breaks skipped
        {" Zm 9v Yg = = ", "foob"},  // spaces skipped, "=" closes the group
        {"Zm9vYg=", "foob"},         // one "=" is enough
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYg==Zm9v", "foob"},  // nothing after the padding counts
        {"Zm9vYg=\nZm9v", "foob"},
        {"Zm9vY", "foo"},      // a group cut short by the end gives nothing
        {"Zm9vY=", "foo"},     // a single character closed by "=" gives nothing
        {"Zm9v=Zm9v", "foo"},  // "=" after a complete group ends the text
        {"!!!", ""},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(Base64Decode(text), bytes) << text;
}

}  // namespace
}  // namespace qtxfs
