/*
 * Exercises loading of the password key file against real files in a temporary directory: creation
 * when absent, refusal when only reading, and rejection or acceptance of given contents. A valid
 * file is a line of 16 key characters and a line of 8 vector characters. The tests check the
 * result of the load as well as what it leaves on disk, since the create mode may fill a gap but
 * must not overwrite a file that is there.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "config/password_key.h"
#include "platform/text_conversion.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(PasswordKeyFile, MissingFileIsCreatedPrivateAndThenReused) {
    TempDir dir;
    // The parent directory is absent too, so the load has to make both levels.
    const auto keyFile = dir / "new-dir" / "password.key";
    PasswordKey key, again;
    std::u16string error;
    ASSERT_TRUE(LoadPasswordKey(keyFile, MissingKeyFile::Create, key, error)) << ToUtf8(error);
    struct stat info {};
    ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
    // st_mode also carries the file type; the mask leaves the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(keyFile.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const std::string text = ReadFile(keyFile);
    // 16 + 1 + 8 + 1 = 26 bytes, with a line feed after each part.
    ASSERT_EQ(text.size(), 16u + 1 + 8 + 1);
    for (char c : text) EXPECT_TRUE(c == '\n' || (c > ' ' && c <= '~')) << int(c);
    EXPECT_EQ(PasswordKeyText(key), text);

    // Create must read the existing file here; a new key would make passwords stored under the
    // first one unreadable.
    ASSERT_TRUE(LoadPasswordKey(keyFile, MissingKeyFile::Create, again, error));
    EXPECT_EQ(again, key);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(keyFile.parent_path()), {}), 1)
        << "temporary file left";
    EXPECT_NE(RandomPasswordKey(), RandomPasswordKey());
}

TEST(PasswordKeyFile, MissingFileIsAnErrorWhenOnlyReading) {
    TempDir dir;
    PasswordKey key;
    std::u16string error;
    EXPECT_FALSE(LoadPasswordKey(dir / "password.key", MissingKeyFile::Fail, key, error));
    EXPECT_NE(error.find(u"missing"), std::u16string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "password.key"));
}

TEST(PasswordKeyFile, MalformedOrUnreadableFilesAreErrorsAndStayAsTheyAre) {
    const char* cases[] = {
        "",                                    // empty
        "0123456789abcdef\n",                  // no vector
        "0123456789abcde\n01234567\n",         // key too short
        "0123456789abcdef0\n01234567\n",       // key too long
        "0123456789abcdef\n0123456\n",         // vector too short
        "0123456789abc\tef\n01234567\n",       // not printable
        "0123456789abcdef\n01234567\nmore\n",  // extra line
    };
    TempDir dir;
    for (const char* text : cases) {
        WriteFile(dir / "password.key", text);
        PasswordKey key;
        std::u16string error;
        EXPECT_FALSE(LoadPasswordKey(dir / "password.key", MissingKeyFile::Create, key, error)) << text;
        // The message has to name the file, so that a user knows which one to mend.
        EXPECT_NE(error.find(u"password.key"), std::u16string::npos) << ToUtf8(error);
        EXPECT_EQ(ReadFile(dir / "password.key"), text);
    }
    // A directory where the file should be.
    std::filesystem::create_directory(dir / "dir.key");
    PasswordKey key;
    std::u16string error;
    EXPECT_FALSE(LoadPasswordKey(dir / "dir.key", MissingKeyFile::Create, key, error));
    EXPECT_NE(error.find(u"ERROR: (21)"), std::u16string::npos) << ToUtf8(error);
}

TEST(PasswordKeyFile, WrittenByHandWithCrLfOrNoFinalBreak) {
    TempDir dir;
    // The carriage return must not count, or the key line would have 17 characters. The vector
    // starts with a space, so trimming blanks would leave 7 of its 8.
    for (const char* text : {"0123456789abcdef\r\n 1 3 5 7\r\n", "0123456789abcdef\n 1 3 5 7"}) {
        WriteFile(dir / "password.key", text);
        PasswordKey key;
        std::u16string error;
        ASSERT_TRUE(LoadPasswordKey(dir / "password.key", MissingKeyFile::Fail, key, error)) << ToUtf8(error);
        EXPECT_EQ(std::string(key.key.begin(), key.key.end()), "0123456789abcdef");
        EXPECT_EQ(std::string(key.iv.begin(), key.iv.end()), " 1 3 5 7");
    }
}

}  // namespace
}  // namespace qtxfs
