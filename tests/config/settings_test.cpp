#include <gtest/gtest.h>

#include "config/base64.h"
#include "config/settings.h"
#include "platform/text_conversion.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(Settings, FreshStoreHoldsTheDefaults) {
    const Settings s;
    EXPECT_EQ(s.FtpPortNo(), 21);
    EXPECT_EQ(s.SmtpPortNo(), 25);
    EXPECT_EQ(s.CompressionRatio(), 5);
    EXPECT_EQ(s.CompressionFileFormat(), ArchiveFormat::Zip);
    EXPECT_EQ(s.LineTerminator(), LineTerminator::CrLf);
    EXPECT_EQ(s.SmtpSecurity(), SmtpSecurity::None);
    EXPECT_EQ(s.SmtpAuthType(), SmtpAuthType::None);
    EXPECT_EQ(s.FtpProtocol(), FtpProtocol::Ftp);
    EXPECT_FALSE(s.EmailHtmlFormat());
    EXPECT_FALSE(s.WindowAlwaysOnTop());
    for (const auto& info : SettingKeys()) {
        if (info.kind == SettingKind::Text || info.kind == SettingKind::Password) {
            EXPECT_EQ(s.ValueText(info.key), u"") << ToUtf8(info.name);
        }
    }
    EXPECT_EQ(s.LastErrorText(), u"");
}

// A text cut to the size of an old fixed field names another file, address or server.
TEST(Settings, TextsAreKeptWhole) {
    const std::u16string longText(5000, u'p');
    Settings s;
    const SettingKey keys[] = {
        SettingKey::LastAccessSplitFilename,
        SettingKey::LastAccessSplitDirectory,
        SettingKey::EmailSender,
        SettingKey::EmailRecipients,
        SettingKey::EmailSubject,
        SettingKey::EmailContents,
        SettingKey::FtpRemoteServer,
        SettingKey::FtpLoginId,
        SettingKey::FtpRemotePath,
        SettingKey::SmtpServer,
        SettingKey::CompressionTempWorkingDirectory,
    };
    for (const SettingKey key : keys) {
        EXPECT_EQ(s.ApplyValueText(key, longText), u"");
        EXPECT_EQ(s.ValueText(key), longText) << int(key);
    }
    s.SetLastAccessSplitFilename(std::u16string(300, u'a'));
    EXPECT_EQ(s.LastAccessSplitFilename(), std::u16string(300, u'a'));
}

TEST(Settings, NumberAndFlagSettersStoreWhatTheyAreGiven) {
    Settings s;
    s.SetCompressionRatio(42);
    s.SetFtpPortNo(0);
    s.SetWindowAlwaysOnTop(true);
    EXPECT_EQ(s.CompressionRatio(), 42);
    EXPECT_EQ(s.FtpPortNo(), 0);
    EXPECT_TRUE(s.WindowAlwaysOnTop());
}

class SettingsPassword : public ::testing::Test {
protected:
    void SetUp() override { settings.BindPasswordKeyFile(dir / "password.key"); }
    TempDir dir;
    Settings settings;
};

TEST_F(SettingsPassword, ClearPasswordIsKeptOnlyInStoredForm) {
    ASSERT_TRUE(settings.SetFtpPassword(u"hunter2", false));
    EXPECT_TRUE(std::filesystem::exists(dir / "password.key"));
    const std::u16string stored(settings.FtpPasswordStoredForm());
    EXPECT_EQ(stored.find(u"hunter2"), std::u16string::npos);
    EXPECT_EQ(stored.size(), StoredPasswordLength(7));
    EXPECT_EQ(ToUtf8(stored), Base64Encode(Base64Decode(ToUtf8(stored))));
    EXPECT_EQ(settings.ValueText(SettingKey::FtpLoginPassword), stored);
    EXPECT_EQ(settings.FtpPasswordPlain(), u"hunter2");

    // The reader's way in: the text is taken as it is.
    settings.SetFtpPassword(stored, true);
    EXPECT_EQ(settings.FtpPasswordStoredForm(), stored);
    EXPECT_EQ(settings.FtpPasswordPlain(), u"hunter2");

    settings.SetFtpPassword(u"", true);
    EXPECT_EQ(settings.FtpPasswordPlain(), u"");
}

TEST_F(SettingsPassword, LongPasswordsAreKeptWholeUpTo127Characters) {
    for (std::size_t length : {92u, 93u, 127u}) {
        const std::u16string password(length, u'q');
        ASSERT_TRUE(settings.SetFtpPassword(password, false));
        EXPECT_EQ(settings.FtpPasswordPlain(), password) << length;
    }
    ASSERT_TRUE(settings.SetFtpPassword(std::u16string(200, u'q'), false));
    EXPECT_EQ(settings.FtpPasswordPlain(), std::u16string(127, u'q'));
}

TEST_F(SettingsPassword, UnusableKeyFileIsReportedAndChangesNothing) {
    ASSERT_TRUE(settings.SetFtpPassword(u"before", false));
    const std::u16string stored(settings.FtpPasswordStoredForm());

    // A fresh store over the same files, after the key file went bad.
    WriteFile(dir / "password.key", "too short\n");
    Settings fresh;
    fresh.BindPasswordKeyFile(dir / "password.key");
    fresh.SetFtpPassword(stored, true);
    EXPECT_EQ(fresh.FtpPasswordPlain(), u"");
    EXPECT_NE(fresh.LastErrorText().find(u"password.key"), std::u16string::npos);
    EXPECT_FALSE(fresh.SetFtpPassword(u"after", false));
    EXPECT_EQ(fresh.FtpPasswordStoredForm(), stored);
    EXPECT_EQ(test::ReadFile(dir / "password.key"), "too short\n");

    // A missing key file is not silently replaced when a stored password is to be read.
    std::filesystem::remove(dir / "password.key");
    Settings orphan;
    orphan.BindPasswordKeyFile(dir / "password.key");
    orphan.SetFtpPassword(stored, true);
    EXPECT_EQ(orphan.FtpPasswordPlain(), u"");
    EXPECT_NE(orphan.LastErrorText().find(u"missing"), std::u16string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "password.key"));
}

TEST_F(SettingsPassword, BindingAnotherKeyFileKeepsThePassword) {
    ASSERT_TRUE(settings.SetFtpPassword(u"moving", false));
    const std::u16string before(settings.FtpPasswordStoredForm());
    settings.BindPasswordKeyFile(dir / "other" / "password.key");
    EXPECT_NE(settings.FtpPasswordStoredForm(), before);
    EXPECT_EQ(settings.FtpPasswordPlain(), u"moving");
}

}  // namespace
}  // namespace qtxfs
