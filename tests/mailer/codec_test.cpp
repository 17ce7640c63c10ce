// Base64 and HMAC-MD5 against the published test vectors.
#include <gtest/gtest.h>

#include "base64.h"
#include "hmac_md5.h"

namespace postlark {
namespace {

TEST(Base64, EncodesRfc4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(plain), encoded) << plain;
        EXPECT_EQ(Base64EncodedLength(plain.size()), encoded.size());
    }
}

TEST(Base64, DecodesWholeGroupsAndRefusesForeignCharacters) {
    struct Case {
        std::string text;
        bool ok;
        std::string plain;
    };
    const Case cases[] = {
        {"Zm9vYmFy", true, "foobar"},
        {"Zm9vYg==", true, "foob"},
        {"Zm9vYmE=", true, "fooba"},
        {"+ Zm9vYmFy", true, "foobar"},  // a continuation prompt's "+ " is skipped
        {"Zm9vYmFyZg", true, "foobar"},  // characters short of a whole group are ignored
        {"", false, ""},
        {"+ ", false, ""},
        {"Zm9v!mFy", false, ""},
        {"=m9v", false, ""},  // padding only in the last two places
        {"Zm9v\xc3\xa4mFy", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Base64Decode(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.plain) << c.text;
        }
    }
}

TEST(HmacMd5, MatchesRfc2104AndRfc2202Vectors) {
    const struct {
        std::string key, message, hex;
    } cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    };
    for (const auto& c : cases) EXPECT_EQ(HmacMd5Hex(c.key, c.message), c.hex) << c.message;
}

TEST(HmacMd5, ReproducesTheCramMd5ExampleOfRfc2195) {
    const std::string challenge = "<1896.697170952@postoffice.reston.mci.net>";
    std::string decoded;
    ASSERT_TRUE(Base64Decode("PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+", decoded));
    EXPECT_EQ(decoded, challenge);
    const std::string response = "tim " + HmacMd5Hex("tanstaaftanstaaf", decoded);
    EXPECT_EQ(response, "tim b913a602c7eda7a495b4e6e7334d3890");
    EXPECT_EQ(Base64Encode(response), "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
}

TEST(HmacMd5, StopsKeyAndMessageAtTheirFirstNul) {
    EXPECT_EQ(HmacMd5Hex(std::string("Jefe\0junk", 9), std::string("what do ya want for nothing?\0x", 30)),
              "750c783e6ab0b503eaa86e310a5db738");
}

}  // namespace
}  // namespace postlark
