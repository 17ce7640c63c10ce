// The stored password against OpenSSL's own Blowfish CFB tool, its round trip, and the forms
// older installations wrote.
#include <gtest/gtest.h>

#include "config/base64.h"
#include "config/password_protection.h"
#include "platform/text_conversion.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

using test::RunCommand;
using test::ShellQuote;
using test::TempDir;
using test::WriteFile;

PasswordKey TestKey() {
    PasswordKey key;
    const std::string k = "k3y-Of/16*chars!", iv = "iv 8 ch~";
    std::copy(k.begin(), k.end(), key.key.begin());
    std::copy(iv.begin(), iv.end(), key.iv.begin());
    return key;
}

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

TEST(PasswordProtection, MatchesOpensslBlowfishCfb) {
    const PasswordKey key = TestKey();
    TempDir dir;
    const std::u16string passwords[] = {u"",
                                        u"a",
                                        u"secret",
                                        u"p\u00e4ss w\u00f6rd \u00ff",
                                        u"\u043f\u0430\u0440\u043e\u043b\u044c \u5bc6\u7801 \U0001F511",
                                        std::u16string(92, u'x'),
                                        u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"};
    for (const auto& password : passwords) {
        std::string plain = ToUtf8(password);
        plain.push_back('\0');
        WriteFile(dir / "plain", plain);
        const auto openssl =
            RunCommand("openssl enc -bf-cfb -provider legacy -provider default -K " +
                       Hex(key.key.data(), key.key.size()) + " -iv " + Hex(key.iv.data(), key.iv.size()) + " -in " +
                       ShellQuote(dir / "plain") + " -out " + ShellQuote(dir / "cipher"));
        ASSERT_EQ(openssl.exitCode, 0) << openssl.err;
        const std::u16string stored = ProtectPassword(password, key);
        EXPECT_EQ(ToUtf8(stored), Base64Encode(test::ReadFile(dir / "cipher"))) << ToUtf8(password);
        EXPECT_EQ(stored.size(), StoredPasswordLength(plain.size() - 1));
    }
}

TEST(PasswordProtection, EveryPasswordUpTo92CharactersComesBack) {
    const PasswordKey key = TestKey();
    bool sawZeroCipherByte = false;
    for (std::size_t length = 1; length <= 92; ++length) {
        // Walk every character U+0001..U+00FF across the lengths.
        std::u16string password;
        for (std::size_t i = 0; i < length; ++i)
            password.push_back(static_cast<char16_t>(1 + (length * 7 + i * 13) % 255));
        const std::u16string stored = ProtectPassword(password, key);
        EXPECT_EQ(stored.size(), StoredPasswordLength(ToUtf8(password).size())) << length;
        EXPECT_EQ(stored, ProtectPassword(password, key)) << "not deterministic at " << length;
        EXPECT_EQ(UnprotectPassword(stored, key), password) << length;
        if (Base64Decode(ToSingleByte(stored)).find('\0') != std::string::npos) sawZeroCipherByte = true;
    }
    EXPECT_TRUE(sawZeroCipherByte) << "no case had a zero byte in its cipher";
}

TEST(PasswordProtection, EdgeForms) {
    const PasswordKey key = TestKey();
    const std::u16string empty = ProtectPassword(u"", key);
    EXPECT_EQ(empty.size(), 4u);
    EXPECT_EQ(empty.substr(2), u"==");
    EXPECT_EQ(UnprotectPassword(empty, key), u"");
    EXPECT_EQ(UnprotectPassword(u"", key), u"");

    // Line breaks and spaces added to a stored form do no harm.
    const std::u16string stored = ProtectPassword(u"open sesame", key);
    std::u16string spread;
    for (char16_t c : stored) {
        spread.push_back(c);
        spread += u" \r\n";
    }
    EXPECT_EQ(UnprotectPassword(spread, key), u"open sesame");

    // A character beyond U+00FF is part of the password like any other.
    EXPECT_NE(ProtectPassword(u"abc\u0100def", key), ProtectPassword(u"abc", key));

    // Another key gives another stored form.
    PasswordKey other = key;
    other.iv[0] ^= 1;
    EXPECT_NE(ProtectPassword(u"abc", other), ProtectPassword(u"abc", key));
}

// Files written by older installations keep working: their stored forms were made from the
// single-byte text. Those of ASCII passwords are what is written today, byte for byte; the others
// (Latin-1 letters, not valid UTF-8 once deciphered) are read as they were meant.
TEST(PasswordProtection, StoredFormsOfOlderInstallationsStillRead) {
    const PasswordKey key = TestKey();
    struct Case {
        std::u16string storedForm;  // made by openssl enc -bf-cfb from the bytes and a zero byte
        std::u16string password;
        bool writtenTheSameToday;
    };
    const Case cases[] = {
        {u"tR/TXQxFbrYXUu38XQ==", u"hunter2 Pa55", true},    // ASCII
        {u"rY7OWh7BLvL6", u"p\u00e4ssw\u00f6rd", false},     // Latin-1 bytes
        {u"rakZWhpAnyCMo0s=", u"p\u00e4ssw\u00f6rd", true},  // the same password as UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnprotectPassword(c.storedForm, key), c.password) << ToUtf8(c.storedForm);
        EXPECT_EQ(ProtectPassword(c.password, key) == c.storedForm, c.writtenTheSameToday) << ToUtf8(c.storedForm);
    }
}

// Any length, any character: long passwords and those beyond the Basic Multilingual Plane come
// back whole.
TEST(PasswordProtection, LongAndWidePasswordsComeBackWhole) {
    const PasswordKey key = TestKey();
    std::u16string wide;
    while (wide.size() < 200) wide += u"\u00e9\u0416\u4e2d\U0001F600x";
    std::u16string thousand;
    for (int i = 0; i < 1000; ++i) thousand.push_back(static_cast<char16_t>(u'!' + i % 94));
    for (const std::u16string& password : {wide, thousand}) {
        const std::u16string stored = ProtectPassword(password, key);
        EXPECT_EQ(UnprotectPassword(stored, key), password) << password.size();
    }
}

}  // namespace
}  // namespace qtxfs
