/*
 * Tests the settings store through its typed accessors, its key-based text access and its save and
 * load. Values must come back whole, and a refused change must leave the store, the configuration
 * file and the key file as they were. Passwords are held in a stored form made with the bound key
 * file, so the password tests share a fixture that binds one in a temporary directory first. In
 * the password setters the second argument tells a clear password (false) from a stored form
 * (true).
 */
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
    EXPECT_FALSE(s.SmtpAllowPlainAuth());
    EXPECT_EQ(s.ValueText(SettingKey::SmtpAllowPlainAuth), u"0");
    // Walks the key table instead of naming keys, so a text or password key added later must also
    // start out empty.
    for (const auto& info : SettingKeys()) {
        if (info.kind == SettingKind::Text || info.kind == SettingKind::Password) {
            EXPECT_EQ(s.ValueText(info.key), u"") << ToUtf8(info.name);
        }
    }
    EXPECT_EQ(s.LastErrorText(), u"");
}

// Nothing is cut: a value cut short names another address, folder or server. The lengths are
// well past the fixed fields older versions had (127, 259, 1023, 4095 characters).
TEST(Settings, TextsAreKeptWhole) {
    std::u16string recipients;
    // The empty check puts a comma before each address but the first, giving one long list with no
    // stray separator.
    for (int i = 0; recipients.size() < 2000; ++i)
        recipients += (recipients.empty() ? u"" : u",") + (u"colleague" + Ascii(std::to_string(i)) + u"@example.com");
    // Starts at 1 character and grows by 4 a round, so it stops at 1101, past the old limit of
    // 1023.
    std::u16string remotePath = u"/";
    while (remotePath.size() < 1100) remotePath += u"\u0434\u0438\u0440/";
    const std::u16string longText(5000, u'p');
    Settings s;
    const std::pair<SettingKey, std::u16string> cases[] = {
        {SettingKey::EmailRecipients, recipients},
        {SettingKey::FtpRemotePath, remotePath},
        {SettingKey::LastAccessSplitFilename, longText},
        {SettingKey::LastAccessSplitDirectory, longText},
        {SettingKey::EmailSender, longText},
        {SettingKey::EmailSubject, longText},
        {SettingKey::EmailContents, std::u16string(20000, u'c')},
        {SettingKey::FtpRemoteServer, longText},
        {SettingKey::FtpLoginId, longText},
        {SettingKey::SmtpServer, longText},
        {SettingKey::SmtpLoginId, longText},
        {SettingKey::CompressionTempWorkingDirectory, longText},
        {SettingKey::FtpTlsPinnedKey, longText},
        {SettingKey::FtpLoginPassword, longText},  // a stored form, taken as it is
    };
    for (const auto& [key, text] : cases) {
        // An empty result means the value was taken; otherwise the text describes the problem.
        EXPECT_EQ(s.ApplyValueText(key, text), u"");
        EXPECT_EQ(s.ValueText(key), text) << int(key);
    }
    s.SetLastAccessSplitFilename(std::u16string(300, u'a'));
    EXPECT_EQ(s.LastAccessSplitFilename(), std::u16string(300, u'a'));
}

// U+0000 would end a value early wherever it is passed on as a C string: refused by the reader's
// way in, by a typed password and by a save, naming the key; nothing changes.
TEST(Settings, AValueHoldingUPlus0000IsRefused) {
    const TempDir dir;
    // The zero is added as a string of length 1, because a plain literal containing it would be
    // cut there on conversion. The text after it shows what a C string reader would lose.
    const std::u16string nul = u"mail.example" + std::u16string(1, u'\0') + u"--security none";
    Settings s;
    s.BindPasswordKeyFile(dir / "password.key");
    // Plain text keys and a stored password go through the same check, so both kinds are covered.
    for (const SettingKey key : {SettingKey::SmtpServer, SettingKey::EmailRecipients, SettingKey::SmtpTlsCaFile,
                                 SettingKey::SmtpLoginPassword}) {
        const std::u16string problem = s.ApplyValueText(key, nul);
        EXPECT_NE(problem.find(SettingKeyInfoOf(key).name), std::u16string::npos) << ToUtf8(problem);
        EXPECT_NE(problem.find(u"U+0000"), std::u16string::npos) << ToUtf8(problem);
        EXPECT_EQ(s.ValueText(key), u"");
    }
    // A valid password goes in first, so the refusal below can be shown to keep it.
    ASSERT_TRUE(s.SetFtpPassword(u"before", false));
    EXPECT_FALSE(s.SetFtpPassword(nul, false));
    EXPECT_NE(s.LastErrorText().find(u"FTP_LOGIN_PASSWORD takes text without U+0000"), std::u16string::npos);
    EXPECT_EQ(s.FtpPasswordPlain(), u"before");

    const auto path = dir / "q.cfg";
    s.SetEmailSubject(u"old");
    ASSERT_TRUE(s.SaveConfiguration(path));
    const std::string saved = test::ReadFile(path);
    // The setter reports nothing here; the save is what finds the value and names its key.
    s.SetEmailSubject(nul);
    EXPECT_FALSE(s.SaveConfiguration(path));
    EXPECT_NE(s.LastErrorText().find(u"EMAIL_SUBJECT takes text without U+0000"), std::u16string::npos)
        << ToUtf8(s.LastErrorText());
    // The earlier file must survive byte for byte, so the refusal has to come before the target is
    // changed.
    EXPECT_EQ(test::ReadFile(path), saved);
}

// These setters neither clamp nor report: port 0 is kept as 0 and does not fall back to the
// default 21.
TEST(Settings, NumberAndFlagSettersStoreWhatTheyAreGiven) {
    Settings s;
    s.SetCompressionRatio(42);
    s.SetFtpPortNo(0);
    s.SetWindowAlwaysOnTop(true);
    EXPECT_EQ(s.CompressionRatio(), 42);
    EXPECT_EQ(s.FtpPortNo(), 0);
    EXPECT_TRUE(s.WindowAlwaysOnTop());
}

// The directory is declared before the store, so it is built first and removed last, and the key
// file's location outlives the store using it. Binding in SetUp keeps the tests off the default
// key file.
class SettingsPassword : public ::testing::Test {
protected:
    void SetUp() override { settings.BindPasswordKeyFile(dir / "password.key"); }
    TempDir dir;
    Settings settings;
};

TEST_F(SettingsPassword, ClearPasswordIsKeptOnlyInStoredForm) {
    ASSERT_TRUE(settings.SetFtpPassword(u"hunter2", false));
    // Setting the first clear password is what creates the key file.
    EXPECT_TRUE(std::filesystem::exists(dir / "password.key"));
    // An own copy, since it is compared again after later setters have run.
    const std::u16string stored(settings.FtpPasswordStoredForm());
    EXPECT_EQ(stored.find(u"hunter2"), std::u16string::npos);
    // The 7 characters and a closing zero byte make 8 cipher bytes, which Base64 turns into 12
    // characters.
    EXPECT_EQ(stored.size(), StoredPasswordLength(7));
    // Decoding and encoding again gives the same text only if the form is plain Base64 without
    // breaks or other additions.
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

// Any length and any character, kept whole: older versions cut at 127 characters and at the first
// character beyond U+00FF, and every login then failed.
TEST_F(SettingsPassword, PasswordsOfAnyLengthAndCharacterAreKeptWhole) {
    // Each round adds 5 UTF-16 units, as the character beyond the Basic Multilingual Plane takes
    // two, so 40 rounds give exactly 200. In UTF-8 that is 11 bytes a round, 440 in all, so
    // lengths counted in units and in bytes differ.
    std::u16string wide;
    while (wide.size() < 200) wide += u"\u0416\u00e9\U0001F511\u4e2d";
    std::u16string thousand;
    // Cycles through the 75 characters from '0' to 'z'.
    for (int i = 0; i < 1000; ++i) thousand.push_back(static_cast<char16_t>(u'0' + i % 75));
    // 127 and 128 lie on either side of the old limit.
    for (const std::u16string& password : {std::u16string(127, u'q'), std::u16string(128, u'q'), wide, thousand}) {
        ASSERT_TRUE(settings.SetFtpPassword(password, false));
        ASSERT_TRUE(settings.SetSmtpPassword(password, false));
        ASSERT_TRUE(settings.SetFtpSshKeyPassphrase(password, false));
        EXPECT_NE(settings.FtpSshKeyPassphraseStoredForm(), password);
        EXPECT_EQ(settings.FtpPasswordPlain(), password) << password.size();
        EXPECT_EQ(settings.SmtpPasswordPlain(), password) << password.size();

        // And so through the file.
        ASSERT_TRUE(settings.SaveConfiguration(dir / "q.cfg"));
        // No key file is bound to this store by hand; loading the configuration must be enough to
        // reach the key that made the stored forms.
        Settings loaded;
        ASSERT_TRUE(loaded.LoadConfiguration(dir / "q.cfg")) << ToUtf8(loaded.LastErrorText());
        EXPECT_EQ(loaded.FtpPasswordPlain(), password) << password.size();
        EXPECT_EQ(loaded.SmtpPasswordPlain(), password) << password.size();
        EXPECT_EQ(loaded.FtpSshKeyPassphrasePlain(), password) << password.size();
    }
}

TEST_F(SettingsPassword, UnusableKeyFileIsReportedAndChangesNothing) {
    ASSERT_TRUE(settings.SetFtpPassword(u"before", false));
    const std::u16string stored(settings.FtpPasswordStoredForm());

    // A fresh store over the same files, after the key file went bad.
    WriteFile(dir / "password.key", "too short\n");
    Settings fresh;
    fresh.BindPasswordKeyFile(dir / "password.key");
    // Taking a stored form needs no key, so this works although the key file is unusable; the
    // trouble shows when the password is read.
    fresh.SetFtpPassword(stored, true);
    // A failed read also gives an empty text, just like a password that was never set. Callers
    // have to look at the error text or StoredPasswordProblem to tell the two apart.
    EXPECT_EQ(fresh.FtpPasswordPlain(), u"");
    EXPECT_NE(fresh.LastErrorText().find(u"password.key"), std::u16string::npos);
    // Protecting a new password needs the key as well. The failure must keep the old stored form,
    // and must not replace the bad key file, which someone may still be able to repair.
    EXPECT_FALSE(fresh.SetFtpPassword(u"after", false));
    EXPECT_EQ(fresh.FtpPasswordStoredForm(), stored);
    EXPECT_EQ(test::ReadFile(dir / "password.key"), "too short\n");

    EXPECT_NE(fresh.StoredPasswordProblem(SettingKey::FtpLoginPassword).find(u"the stored password cannot be read"),
              std::u16string::npos);

    // A missing key file is not silently replaced when a stored password is to be read, and is
    // named as what it is.
    std::filesystem::remove(dir / "password.key");
    Settings orphan;
    orphan.BindPasswordKeyFile(dir / "password.key");
    orphan.SetFtpPassword(stored, true);
    EXPECT_EQ(orphan.FtpPasswordPlain(), u"");
    const std::u16string missing = u"the key file " + FromUtf8((dir / "password.key").string()) +
                                   u" is missing; the stored password cannot be read";
    // Only the start is compared, so the message may go on after this sentence.
    EXPECT_EQ(orphan.LastErrorText().substr(0, missing.size()), missing);
    EXPECT_EQ(orphan.StoredPasswordProblem(SettingKey::FtpLoginPassword).substr(0, missing.size()), missing);
    // No stored password, nothing to read.
    EXPECT_EQ(orphan.StoredPasswordProblem(SettingKey::SmtpLoginPassword), u"");
    EXPECT_FALSE(std::filesystem::exists(dir / "password.key"));
}

// Binding another key file has to decipher each stored password with the old key and protect it
// again with the new one. Merely switching files would leave stored forms that the new key cannot
// read.
TEST_F(SettingsPassword, BindingAnotherKeyFileKeepsThePassword) {
    ASSERT_TRUE(settings.SetFtpPassword(u"moving", false));
    const std::u16string before(settings.FtpPasswordStoredForm());
    settings.BindPasswordKeyFile(dir / "other" / "password.key");
    // The new file gets its own random key, so the same password must give another stored form.
    EXPECT_NE(settings.FtpPasswordStoredForm(), before);
    EXPECT_EQ(settings.FtpPasswordPlain(), u"moving");

    // An SMTP password alone moves too.
    Settings smtpOnly;
    smtpOnly.BindPasswordKeyFile(dir / "password.key");
    // With no FTP password set, a rebind that looked at that one alone would miss this password
    // and leave it under the old key.
    ASSERT_TRUE(smtpOnly.SetSmtpPassword(u"mail only", false));
    smtpOnly.BindPasswordKeyFile(dir / "third" / "password.key");
    EXPECT_EQ(smtpOnly.SmtpPasswordPlain(), u"mail only");

    // And so does a key file's passphrase alone.
    Settings passphraseOnly;
    passphraseOnly.BindPasswordKeyFile(dir / "password.key");
    // Again the only secret in its store, so its move cannot depend on either login password being
    // present.
    ASSERT_TRUE(passphraseOnly.SetFtpSshKeyPassphrase(u"key lock", false));
    passphraseOnly.BindPasswordKeyFile(dir / "fourth" / "password.key");
    EXPECT_EQ(passphraseOnly.FtpSshKeyPassphrasePlain(), u"key lock");
}

}  // namespace
}  // namespace qtxfs
