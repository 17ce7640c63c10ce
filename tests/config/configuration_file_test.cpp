// The configuration file: the writer's exact bytes, the reader's rules, and saves that never
// leave a broken file behind.
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "config/settings.h"
#include "platform/text_conversion.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Checks Settings against files on disk: LoadConfiguration is fed bytes written by hand, and
// SaveConfiguration is judged by the bytes, file modes and directory entries it leaves. A load
// ends in one of three ways: values laid over what the object held, a refusal naming single keys
// while the rest applies, or a failure that applies nothing. A test binds a key file before it
// sets a plain password; load and save use the password.key beside the configuration. The UTF-16
// helpers build their bytes by hand, so expectations do not lean on the program's own conversion.
std::string Utf16Le(std::u16string_view text, bool bom = true) {
    std::string bytes = bom ? "\xFF\xFE" : "";
    for (char16_t c : text) {
        // Low byte first: U+00E9 becomes E9 00. The loop goes over code units, so a character
        // beyond U+FFFF comes as its two surrogates.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::string Utf16Be(std::u16string_view text) {
    std::string bytes = "\xFE\xFF";
    for (char16_t c : text) {
        // High byte first, to match the mark FE FF: U+00E9 becomes 00 E9.
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

// Reads the values in the order of SettingKeys, so two results can be compared position by
// position, and a key added there is covered without a change here.
std::vector<std::u16string> AllValues(const Settings& s) {
    std::vector<std::u16string> values;
    for (const auto& info : SettingKeys()) values.push_back(s.ValueText(info.key));
    return values;
}

class ConfigurationFile : public ::testing::Test {
protected:
    std::filesystem::path Path() const { return dir / "qtxfilesplitter.cfg"; }
    TempDir dir;
};

TEST_F(ConfigurationFile, WriterBytesAreExact) {
    Settings s;
    s.BindPasswordKeyFile(dir / "password.key");  // the stored form below belongs to this file
    s.SetLastAccessSplitFilename(u"/data/big \u00e9t\u00e9.bin");
    s.SetLastAccessSplitDirectory(u"/data/out");
    s.SetEmailSender(u"a@b.cc");
    s.SetEmailRecipients(u"c@d.ee,f@g.hh");
    // Holds the five characters XML has predefined names for; the expected text shows the
    // apostrophe as a numeric reference and the other four by name.
    s.SetEmailSubject(u"R&D <weekly> \"parts\" 'n' more");
    // A line feed and a tab inside a value are written raw, although the file's own lines end in
    // CR LF.
    s.SetEmailContents(u"line 1\n\tline 2");
    s.SetEmailHtmlFormat(true);
    s.SetFtpRemoteServer(u"ftp.example");
    s.SetFtpPortNo(2121);
    s.SetFtpLoginId(u"me");
    // true says that the text is in stored form already, so it is written below unchanged. With
    // false, as in later tests, the text is the plain password.
    s.SetFtpPassword(u"U2VjcmV0AA==", true);
    s.SetFtpRemotePath(u"/in");
    // The setter takes the number without a range check and the writer puts it out as it is; ports
    // outside 1 to 65535 are refused by config set and by the reader.
    s.SetSmtpPortNo(-1);
    s.SetCompressionFileFormat(ArchiveFormat::SevenZip);
    s.SetCompressionRatio(9);
    s.SetLineTerminator(LineTerminator::Cr);
    s.SetSmtpSecurity(SmtpSecurity::StartTls);
    s.SetSmtpAuthType(SmtpAuthType::Login);
    s.SetSmtpLoginId(u"mailer");
    s.SetSmtpPassword(u"c210cAA=", true);
    s.SetSmtpTlsCaFile(u"/etc/ca.pem");
    s.SetSmtpTlsFingerprint(u"AB:CD");
    s.SetFtpProtocol(FtpProtocol::Sftp);
    s.SetFtpSshHostKey(u"SHA256:abc+/0");
    s.SetFtpSshKeyFile(u"/home/me/.ssh/id_ed25519");
    s.SetSmtpAllowPlainAuth(true);
    ASSERT_TRUE(s.SaveConfiguration(Path())) << ToUtf8(s.LastErrorText());

    // The keys stand in the order of config list. Those not set above appear too, with their
    // default or as an empty element, so a new key needs a line here.
    const std::u16string expected =
        u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n"
        u"<QTX_FILE_SPLITTER_DATASET>\r\n"
        u"\t<LAST_ACCESS_SPLIT_FILENAME>/data/big \u00e9t\u00e9.bin</LAST_ACCESS_SPLIT_FILENAME>\r\n"
        u"\t<LAST_ACCESS_SPLIT_DIRECTORY>/data/out</LAST_ACCESS_SPLIT_DIRECTORY>\r\n"
        u"\t<EMAIL_SENDER>a@b.cc</EMAIL_SENDER>\r\n"
        u"\t<EMAIL_RECIPIENTS>c@d.ee,f@g.hh</EMAIL_RECIPIENTS>\r\n"
        u"\t<EMAIL_SUBJECT>R&amp;D &lt;weekly&gt; &quot;parts&quot; &#39;n&#39; more</EMAIL_SUBJECT>\r\n"
        u"\t<EMAIL_CONTENTS>line 1\n\tline 2</EMAIL_CONTENTS>\r\n"
        u"\t<EMAIL_HTML_FORMAT>1</EMAIL_HTML_FORMAT>\r\n"
        u"\t<FTP_REMOTE_SERVER>ftp.example</FTP_REMOTE_SERVER>\r\n"
        u"\t<FTP_PORT_NO>2121</FTP_PORT_NO>\r\n"
        u"\t<FTP_LOGIN_ID>me</FTP_LOGIN_ID>\r\n"
        u"\t<FTP_LOGIN_PASSWORD>U2VjcmV0AA==</FTP_LOGIN_PASSWORD>\r\n"
        u"\t<FTP_REMOTE_PATH>/in</FTP_REMOTE_PATH>\r\n"
        u"\t<SMTP_SERVER></SMTP_SERVER>\r\n"
        u"\t<SMTP_PORT_NO>-1</SMTP_PORT_NO>\r\n"
        u"\t<COMPRESSION_FILE_FORMAT>1</COMPRESSION_FILE_FORMAT>\r\n"
        u"\t<COMPRESSION_RATIO>9</COMPRESSION_RATIO>\r\n"
        u"\t<COMPRESSION_TEMP_WORKING_DIRECTORY></COMPRESSION_TEMP_WORKING_DIRECTORY>\r\n"
        u"\t<LINE_TERMINATOR>0</LINE_TERMINATOR>\r\n"
        u"\t<WINDOW_ALWAYS_ON_TOP>0</WINDOW_ALWAYS_ON_TOP>\r\n"
        u"\t<SMTP_SECURITY>1</SMTP_SECURITY>\r\n"
        u"\t<SMTP_AUTH_TYPE>LOGIN</SMTP_AUTH_TYPE>\r\n"
        u"\t<SMTP_LOGIN_ID>mailer</SMTP_LOGIN_ID>\r\n"
        u"\t<SMTP_LOGIN_PASSWORD>c210cAA=</SMTP_LOGIN_PASSWORD>\r\n"
        u"\t<SMTP_TLS_CA_FILE>/etc/ca.pem</SMTP_TLS_CA_FILE>\r\n"
        u"\t<SMTP_TLS_FINGERPRINT>AB:CD</SMTP_TLS_FINGERPRINT>\r\n"
        u"\t<FTP_PROTOCOL>3</FTP_PROTOCOL>\r\n"
        u"\t<FTP_TLS_CA_FILE></FTP_TLS_CA_FILE>\r\n"
        u"\t<FTP_TLS_PINNED_KEY></FTP_TLS_PINNED_KEY>\r\n"
        u"\t<FTP_SSH_HOST_KEY>SHA256:abc+/0</FTP_SSH_HOST_KEY>\r\n"
        u"\t<FTP_SSH_KEY_FILE>/home/me/.ssh/id_ed25519</FTP_SSH_KEY_FILE>\r\n"
        u"\t<SMTP_ALLOW_PLAIN_AUTH>1</SMTP_ALLOW_PLAIN_AUTH>\r\n"
        u"\t<FTP_SSH_KEY_PASSPHRASE></FTP_SSH_KEY_PASSPHRASE>\r\n"
        u"\t<DELIVERY_RETRIES>3</DELIVERY_RETRIES>\r\n"
        u"\t<EMAIL_SUBJECT_NUMBERING>1</EMAIL_SUBJECT_NUMBERING>\r\n"
        u"\t<DELIVERY_QUEUE>2</DELIVERY_QUEUE>\r\n"
        u"\t<RECOVERY_PERCENT>0</RECOVERY_PERCENT>\r\n"
        u"\t<SPLIT_SIZE>500</SPLIT_SIZE>\r\n"
        u"\t<SPLIT_UNIT>0</SPLIT_UNIT>\r\n"
        u"\t<SPLIT_OPEN_OUTPUT>0</SPLIT_OPEN_OUTPUT>\r\n"
        u"\t<SPLIT_COMPRESS>0</SPLIT_COMPRESS>\r\n"
        u"\t<SPLIT_DIGEST_INPUT>0</SPLIT_DIGEST_INPUT>\r\n"
        u"\t<SPLIT_DIGEST_SUB_FILES>0</SPLIT_DIGEST_SUB_FILES>\r\n"
        u"\t<SPLIT_WRITE_DIGEST_FILE>0</SPLIT_WRITE_DIGEST_FILE>\r\n"
        u"\t<SPLIT_EMAIL>0</SPLIT_EMAIL>\r\n"
        u"\t<SPLIT_FTP>0</SPLIT_FTP>\r\n"
        u"\t<WINDOW_WIDTH>0</WINDOW_WIDTH>\r\n"
        u"\t<WINDOW_HEIGHT>0</WINDOW_HEIGHT>\r\n"
        u"\t<WINDOW_PAGE>0</WINDOW_PAGE>\r\n"
        u"</QTX_FILE_SPLITTER_DATASET>\r\n";
    // The helper adds the byte-order mark, so the mark is part of the comparison.
    EXPECT_EQ(ReadFile(Path()), Utf16Le(expected));
}

TEST_F(ConfigurationFile, SavedFileReadsBackToTheSameSettings) {
    Settings s;
    // U+1F4BE takes two UTF-16 code units, so this also checks that a surrogate pair survives.
    s.SetLastAccessSplitFilename(u"/home/\u00fcser/\U0001F4BE & <more>.txt");
    // This text already looks escaped: its "&amp;" must be written as "&amp;amp;" to come back as
    // typed.
    s.SetEmailSubject(u"&amp; is not re-escaped: & < > \" '");
    // An XML parser turns a raw CR LF in a text into a lone LF, so the carriage returns come back
    // only if the writer gives them another form.
    s.SetEmailContents(u"Dear all,\r\nparts attached.\r\n\r\n\tBye\n");
    s.SetFtpRemoteServer(u" spaced ");
    s.SetSmtpServer(u"smtp.example");
    s.SetSmtpPortNo(587);
    s.SetCompressionRatio(0);
    s.SetLineTerminator(LineTerminator::Lf);
    s.SetWindowAlwaysOnTop(true);
    s.SetRecoveryPercent(10);
    // Needed before the plain password is set, because protecting it takes the key file.
    s.BindPasswordKeyFile(dir / "password.key");
    ASSERT_TRUE(s.SetFtpPassword(u"p@ss<word>&", false)) << ToUtf8(s.LastErrorText());
    ASSERT_TRUE(s.SaveConfiguration(Path())) << ToUtf8(s.LastErrorText());

    Settings loaded;
    ASSERT_TRUE(loaded.LoadConfiguration(Path())) << ToUtf8(loaded.LastErrorText());
    EXPECT_EQ(AllValues(loaded), AllValues(s));
    // The test did not bind loaded to a key file: the load finds password.key beside the
    // configuration. Equal stored forms alone would not show that the password can be read again.
    EXPECT_EQ(loaded.FtpPasswordPlain(), u"p@ss<word>&");
}

TEST_F(ConfigurationFile, CharactersXmlCannotCarryDoNotSpoilTheFile) {
    Settings s;
    s.SetEmailSubject(u"bell\u0007 lone\xD800 end");
    s.SetSmtpPortNo(465);
    ASSERT_TRUE(s.SaveConfiguration(Path()));
    Settings loaded;
    ASSERT_TRUE(loaded.LoadConfiguration(Path())) << ToUtf8(loaded.LastErrorText());
    EXPECT_EQ(loaded.EmailSubject(), u"bell\uFFFD lone\uFFFD end");
    EXPECT_EQ(loaded.SmtpPortNo(), 465);
}

// One file content and what must hold after it was loaded into new Settings. check makes its own
// expectations, so a case can look at several keys.
struct LoadCase {
    const char* name;
    std::string bytes;
    std::function<void(const Settings&)> check;
};

TEST_F(ConfigurationFile, ReaderRules) {
    // Compares the full set of values with the defaults plus the port, so a file that disturbs
    // another key fails as well.
    const auto smtp587 = [](const Settings& s) {
        EXPECT_EQ(s.SmtpPortNo(), 587);
        Settings defaults;
        defaults.SetSmtpPortNo(587);
        EXPECT_EQ(AllValues(s), AllValues(defaults));
    };
    // There is no declaration here: in the two UTF-16 cases the byte-order mark has to tell the
    // encoding.
    const std::u16string onlySmtp =
        u"<QTX_FILE_SPLITTER_DATASET><SMTP_PORT_NO>587</SMTP_PORT_NO></QTX_FILE_SPLITTER_DATASET>";
    // A key counts directly below the root, whatever the root's name, and in exact letter case;
    // that is why the port stays 25 in the case that offers 1, 2 and 3. Within a value, an inner
    // element adds its text in place: c between a and d gives acd.
    const LoadCase cases[] = {
        {"utf-8 with declaration, other root",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n  <SMTP_PORT_NO>587</SMTP_PORT_NO>\n</settings>\n",
         smtp587},
        {"utf-8 without declaration", "<r><SMTP_PORT_NO>587</SMTP_PORT_NO></r>", smtp587},
        {"utf-8 with byte-order mark", "\xEF\xBB\xBF<r><SMTP_PORT_NO>587</SMTP_PORT_NO></r>", smtp587},
        {"utf-16 le", Utf16Le(onlySmtp), smtp587},
        {"utf-16 be", Utf16Be(onlySmtp), smtp587},
        {"latin-1 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><EMAIL_SUBJECT>caf\xE9</EMAIL_SUBJECT></r>",
         [](const Settings& s) { EXPECT_EQ(s.EmailSubject(), u"caf\u00e9"); }},
        {"other letter case and deeper nesting ignored",
         "<r><smtp_port_no>1</smtp_port_no><Smtp_Port_No>2</Smtp_Port_No><x><SMTP_PORT_NO>3</SMTP_PORT_NO></x></r>",
         [](const Settings& s) { EXPECT_EQ(s.SmtpPortNo(), 25); }},
        {"repeated key: the last counts", "<r><FTP_PORT_NO>1</FTP_PORT_NO><FTP_PORT_NO>2</FTP_PORT_NO></r>",
         [](const Settings& s) { EXPECT_EQ(s.FtpPortNo(), 2); }},
        {"entities, character references, comments, CDATA, processing instructions",
         "<!-- made by hand --><r><?pi x?><EMAIL_SUBJECT>a&amp;b&lt;&gt;&quot;&apos;&#x263A;&#65;<!-- no "
         "--><![CDATA[<i>]]></EMAIL_SUBJECT><!-- c --></r>",
         [](const Settings& s) { EXPECT_EQ(s.EmailSubject(), u"a&b<>\"'\u263AA<i>"); }},
        {"text of nested elements is part of the value", "<r><EMAIL_SUBJECT>a<b>c</b>d</EMAIL_SUBJECT></r>",
         [](const Settings& s) { EXPECT_EQ(s.EmailSubject(), u"acd"); }},
        {"white space in texts kept, skipped around numbers and flags",
         "<r><FTP_REMOTE_SERVER> host </FTP_REMOTE_SERVER><SMTP_PORT_NO>\n  2525 </SMTP_PORT_NO><WINDOW_ALWAYS_ON_TOP> "
         "1</WINDOW_ALWAYS_ON_TOP></r>",
         [](const Settings& s) {
             EXPECT_EQ(s.FtpRemoteServer(), u" host ");
             EXPECT_EQ(s.SmtpPortNo(), 2525);
             EXPECT_TRUE(s.WindowAlwaysOnTop());
         }},
        {"a login without TLS allowed", "<r><SMTP_ALLOW_PLAIN_AUTH>1</SMTP_ALLOW_PLAIN_AUTH></r>",
         [](const Settings& s) { EXPECT_TRUE(s.SmtpAllowPlainAuth()); }},
        {"every choice of the enumerated keys, the login method in any letter case",
         "<r><SMTP_SECURITY>2</SMTP_SECURITY><SMTP_AUTH_TYPE>cram-md5</SMTP_AUTH_TYPE><FTP_PROTOCOL>2</FTP_PROTOCOL>"
         "<COMPRESSION_FILE_FORMAT>1</COMPRESSION_FILE_FORMAT><LINE_TERMINATOR>0</LINE_TERMINATOR>"
         "<COMPRESSION_RATIO>10</COMPRESSION_RATIO><FTP_PORT_NO>65535</FTP_PORT_NO><SMTP_PORT_NO>1</SMTP_PORT_NO></r>",
         [](const Settings& s) {
             EXPECT_EQ(s.SmtpSecurity(), SmtpSecurity::Tls);
             EXPECT_EQ(s.SmtpAuthType(), SmtpAuthType::CramMd5);
             // The text shown is the fixed spelling of the method, not the one found in the file.
             EXPECT_EQ(s.ValueText(SettingKey::SmtpAuthType), u"CRAM-MD5");
             EXPECT_EQ(s.FtpProtocol(), FtpProtocol::FtpImplicitTls);
             EXPECT_EQ(s.CompressionFileFormat(), ArchiveFormat::SevenZip);
             EXPECT_EQ(s.LineTerminator(), LineTerminator::Cr);
             EXPECT_EQ(s.CompressionRatio(), 10);
             EXPECT_EQ(s.FtpPortNo(), 65535);
             EXPECT_EQ(s.SmtpPortNo(), 1);
         }},
        {"an empty number or flag keeps its value, as a missing key does",
         "<r><LINE_TERMINATOR>0</LINE_TERMINATOR><FTP_PORT_NO/><SMTP_PORT_NO>  </SMTP_PORT_NO>"
         "<FTP_PROTOCOL></FTP_PROTOCOL><EMAIL_HTML_FORMAT/></r>",
         [](const Settings& s) {
             // The default is CRLF, so Cr shows that the file was applied and that just its empty
             // elements were passed over.
             EXPECT_EQ(s.LineTerminator(), LineTerminator::Cr);
             EXPECT_EQ(s.FtpPortNo(), 21);
             EXPECT_EQ(s.SmtpPortNo(), 25);
             EXPECT_EQ(s.FtpProtocol(), FtpProtocol::Ftp);
             EXPECT_FALSE(s.EmailHtmlFormat());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(), c.bytes);
        // A new object for each case, since a load leaves keys the file lacks as they were.
        Settings s;
        ASSERT_TRUE(s.LoadConfiguration(Path())) << ToUtf8(s.LastErrorText());
        c.check(s);
    }
}

// A value outside its key's table or range is never taken as some other choice: the load fails
// naming the file, the key and the value, the key keeps its value, and the rest still applies.
TEST_F(ConfigurationFile, BadNumbersAreRefusedNamingKeyAndValue) {
    struct Case {
        std::string key, value;
        std::string shown;  // how the value appears in the error
        SettingKey refused;
    };
    // Besides numbers past a range there are trailing letters (2x), hexadecimal (0x1) and
    // 99999999999, which does not fit into 32 bits and must be reported as written, not as a
    // wrapped number.
    const Case cases[] = {
        {"FTP_PROTOCOL", "4", "4", SettingKey::FtpProtocol},
        {"FTP_PROTOCOL", "-1", "-1", SettingKey::FtpProtocol},
        {"FTP_PROTOCOL", "sftp", "sftp", SettingKey::FtpProtocol},
        {"SMTP_SECURITY", "3", "3", SettingKey::SmtpSecurity},
        {"SMTP_SECURITY", "2x", "2x", SettingKey::SmtpSecurity},
        {"SMTP_AUTH_TYPE", "NTLM", "NTLM", SettingKey::SmtpAuthType},
        {"LINE_TERMINATOR", "7", "7", SettingKey::LineTerminator},
        {"COMPRESSION_FILE_FORMAT", "9", "9", SettingKey::CompressionFileFormat},
        {"SMTP_PORT_NO", "0", "0", SettingKey::SmtpPortNo},
        {"SMTP_PORT_NO", "65536", "65536", SettingKey::SmtpPortNo},
        {"SMTP_PORT_NO", "0x1", "0x1", SettingKey::SmtpPortNo},
        {"FTP_PORT_NO", "abc", "abc", SettingKey::FtpPortNo},
        {"FTP_PORT_NO", "99999999999", "99999999999", SettingKey::FtpPortNo},
        {"COMPRESSION_RATIO", "11", "11", SettingKey::CompressionRatio},
        {"COMPRESSION_RATIO", "-1", "-1", SettingKey::CompressionRatio},
        {"RECOVERY_PERCENT", "101", "101", SettingKey::RecoveryPercent},
        {"SPLIT_UNIT", "3", "3", SettingKey::SplitUnit},
        {"WINDOW_PAGE", "-1", "-1", SettingKey::WindowPage},
        {"EMAIL_HTML_FORMAT", "true", "true", SettingKey::EmailHtmlFormat},
        {"WINDOW_ALWAYS_ON_TOP", "1yes", "1yes", SettingKey::WindowAlwaysOnTop},
        {"WINDOW_ALWAYS_ON_TOP", "2", "2", SettingKey::WindowAlwaysOnTop},
        {"SMTP_ALLOW_PLAIN_AUTH", "2", "2", SettingKey::SmtpAllowPlainAuth},
        {"SMTP_ALLOW_PLAIN_AUTH", "yes", "yes", SettingKey::SmtpAllowPlainAuth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        // A hand-edited file: the numbers can be anything, the flags start high.
        WriteFile(Path(), "<r><" + c.key + ">" + c.value + "</" + c.key +
                              "><FTP_TLS_PINNED_KEY>sha256//k=</FTP_TLS_PINNED_KEY></r>");
        Settings s;
        EXPECT_FALSE(s.LoadConfiguration(Path()));
        const std::string error = ToUtf8(s.LastErrorText());
        EXPECT_NE(error.find("configuration file " + Path().string() + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.key + " has the value " + c.shown + ", which"), std::string::npos) << error;
        EXPECT_EQ(s.InvalidKeys(), std::vector<SettingKey>{c.refused});
        // The pinned key stands after the bad one in the file. Expecting it here beside defaults
        // for the rest shows that the reader went on past the refusal and left the refused key
        // alone.
        Settings expected;
        expected.SetFtpTlsPinnedKey(u"sha256//k=");
        EXPECT_EQ(AllValues(s), AllValues(expected));
    }

    // The sentence in full, and every refused key named at once.
    WriteFile(Path(), "<r><FTP_PROTOCOL>9</FTP_PROTOCOL><SMTP_SECURITY>5</SMTP_SECURITY></r>");
    Settings s;
    EXPECT_FALSE(s.LoadConfiguration(Path()));
    // One message lists both refusals, joined by "; ", each with the allowed numbers and their
    // words. FTP_PROTOCOL comes first, as in the file, though config list has SMTP_SECURITY
    // earlier.
    EXPECT_EQ(ToUtf8(s.LastErrorText()),
              "configuration file " + Path().string() +
                  ": FTP_PROTOCOL has the value 9, which is not one of 0 (ftp), 1 (ftps), 2 (ftps-implicit), 3 "
                  "(sftp); SMTP_SECURITY has the value 5, which is not one of 0 (none), 1 (starttls), 2 (tls)");
    EXPECT_EQ(s.InvalidKeys(), (std::vector<SettingKey>{SettingKey::FtpProtocol, SettingKey::SmtpSecurity}));

    // A save writes the values in use and forgets the refusals.
    EXPECT_TRUE(s.SaveConfiguration(Path())) << ToUtf8(s.LastErrorText());
    // The refused keys still held their defaults, so the save has replaced 9 and 5 in the file by
    // 0 and 0.
    EXPECT_TRUE(s.InvalidKeys().empty());

    // So does a clean load after a refusing one.
    WriteFile(Path(), "<r><SMTP_SECURITY>5</SMTP_SECURITY></r>");
    // Fills the list of refused keys again; otherwise the check after the next load would pass on
    // a list that was empty anyway.
    EXPECT_FALSE(s.LoadConfiguration(Path()));
    WriteFile(Path(), "<r><FTP_PROTOCOL>3</FTP_PROTOCOL></r>");
    EXPECT_TRUE(s.LoadConfiguration(Path())) << ToUtf8(s.LastErrorText());
    EXPECT_TRUE(s.InvalidKeys().empty());
    EXPECT_EQ(s.FtpProtocol(), FtpProtocol::Sftp);
}

TEST_F(ConfigurationFile, LoadKeepsWhatTheFileLacks) {
    Settings s;
    // The file below names the port but not the sender: a load is laid over the values the object
    // holds, not over the defaults.
    s.SetEmailSender(u"kept@example.org");
    s.SetSmtpPortNo(2525);
    WriteFile(Path(), "<r><SMTP_PORT_NO>587</SMTP_PORT_NO></r>");
    ASSERT_TRUE(s.LoadConfiguration(Path()));
    EXPECT_EQ(s.EmailSender(), u"kept@example.org");
    EXPECT_EQ(s.SmtpPortNo(), 587);
}

TEST_F(ConfigurationFile, FailedLoadChangesNothing) {
    // Several cases hold a port of 587 beside the fault, so a reader that applied values while
    // still parsing would be caught. In the expansion case a has 10 characters and each further
    // entity ten times as many as the one before, so h has 10^8 and the ten references to it would
    // make 10^9.
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"not closed", "<r><SMTP_PORT_NO>587</SMTP_PORT_NO>"},
        {"mismatched tags", "<r><SMTP_PORT_NO>587</smtp_port_no></r>"},
        {"two roots", "<r/><r/>"},
        {"text only", "just some text"},
        {"undefined entity", "<r><SMTP_PORT_NO>&port;</SMTP_PORT_NO></r>"},
        {"a reference to U+0000", "<r><EMAIL_SUBJECT>a&#0;b</EMAIL_SUBJECT><SMTP_PORT_NO>587</SMTP_PORT_NO></r>"},
        {"utf-16 cut in the middle", Utf16Le(u"<r><SMTP_PORT_NO>587</SMTP_PO")},
        {"entity expansion bomb",
         "<!DOCTYPE r [<!ELEMENT r (EMAIL_SUBJECT, SMTP_PORT_NO)><!ELEMENT EMAIL_SUBJECT (#PCDATA)>"
         "<!ELEMENT SMTP_PORT_NO (#PCDATA)><!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
         "<r><EMAIL_SUBJECT>&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;</EMAIL_SUBJECT><SMTP_PORT_NO>587</SMTP_PORT_NO></r>"},
    };
    // One object serves the whole loop, so a value slipping in from one case would also show in
    // the later ones.
    Settings s;
    s.SetEmailSubject(u"unchanged");
    const auto before = AllValues(s);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WriteFile(Path(), bytes);
        EXPECT_FALSE(s.LoadConfiguration(Path()));
        EXPECT_EQ(AllValues(s), before);
        EXPECT_NE(s.LastErrorText(), u"");
    }
    EXPECT_FALSE(s.LoadConfiguration(dir / "missing.cfg"));
    // The message is made of the system's error number (2, ENOENT), its text, and the failed step
    // with the path.
    EXPECT_EQ(s.LastErrorText(),
              u"ERROR: (2) No such file or directory (open " + FromUtf8((dir / "missing.cfg").string()) + u")");
    // A path that exists but is a directory must fail as well and leave the values alone.
    EXPECT_FALSE(s.LoadConfiguration(dir.Path()));
    EXPECT_EQ(AllValues(s), before);
}

// A byte the XML declaration cannot be decoded with makes the parser throw from inside its
// session; the load must end in the reader's error for the file, like any unreadable file.
TEST_F(ConfigurationFile, UndecodableXmlDeclarationIsAReadError) {
    // 0x99 cannot start a UTF-8 character, and 0xE9 announces two more bytes but is followed by
    // "?".
    const std::pair<const char*, std::string> cases[] = {
        {"declaration cut by a stray byte", "<?xml \x99"},
        {"stray byte inside a complete declaration", "<?xml version=\"1.0\"\xE9?><r/>"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WriteFile(Path(), bytes);
        Settings s;
        s.SetEmailSubject(u"unchanged");
        EXPECT_FALSE(s.LoadConfiguration(Path()));
        EXPECT_EQ(s.EmailSubject(), u"unchanged");
        const std::u16string prefix = u"Cannot read configuration file " + FromUtf8(Path().string()) + u": ";
        // Just the start of the message is fixed, as the reason after it comes from the parser;
        // the size check below makes sure there is one.
        EXPECT_EQ(s.LastErrorText().substr(0, prefix.size()), prefix) << ToUtf8(s.LastErrorText());
        EXPECT_GT(s.LastErrorText().size(), prefix.size());
    }
}

TEST_F(ConfigurationFile, ExternalEntitiesAndDtdsAreRefusedUnread) {
    // The file exists, so if its text is missing from the results, that is because it was not
    // taken in and not because there was nothing to open.
    WriteFile(dir / "secret.txt", "TOPSECRET");
    const std::string secret = (dir / "secret.txt").string();
    // Three ways to name an outside file: an entity, the same with the elements declared, and an
    // external DTD. The last content uses no entity at all, so naming the DTD must be enough to
    // fail the load.
    for (const std::string& bytes : {
             "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret + "\">]><r><EMAIL_SUBJECT>&x;</EMAIL_SUBJECT></r>",
             "<!DOCTYPE r [<!ELEMENT r (EMAIL_SUBJECT)><!ELEMENT EMAIL_SUBJECT (#PCDATA)><!ENTITY x SYSTEM \"" +
                 secret + "\">]><r><EMAIL_SUBJECT>&x;</EMAIL_SUBJECT></r>",
             "<!DOCTYPE r SYSTEM \"" + secret + "\"><r><EMAIL_SUBJECT>plain</EMAIL_SUBJECT></r>",
         }) {
        WriteFile(Path(), bytes);
        Settings s;
        EXPECT_FALSE(s.LoadConfiguration(Path()));
        EXPECT_EQ(ToUtf8(s.EmailSubject()).find("TOPSECRET"), std::string::npos);
        EXPECT_EQ(ToUtf8(s.LastErrorText()).find("TOPSECRET"), std::string::npos);
    }
}

// Hostile files end in a load result, quickly and in little memory: deep nesting is walked
// without recursion, and an internal DTD subset (whose entities could multiply the text) is
// refused before any content is read.
TEST_F(ConfigurationFile, HostileFilesAreReadOrRefusedSafely) {
    // 50000 nested elements around one word; a walk that called itself for each level could use up
    // the stack. With the letters on either side, the subject becomes adeepb.
    std::string deep;
    for (int i = 0; i < 50000; ++i) deep += "<d>";
    deep += "deep";
    for (int i = 0; i < 50000; ++i) deep += "</d>";
    std::string manyRefs;
    // Expanded, 5000 references to 80 characters each would make 400000 characters.
    for (int i = 0; i < 5000; ++i) manyRefs += "&e;";
    const std::string bigEntity = "<!ENTITY e \"" + std::string(80, 'x') + "\">";
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        std::string subject;  // when it loads
        std::string error;    // part of the error text when it does not
    };
    // What gets a file refused is the bracketed subset, even an empty one; a DOCTYPE with just a
    // name loads.
    const Case cases[] = {
        {"deep", "<r><EMAIL_SUBJECT>a" + deep + "b</EMAIL_SUBJECT></r>", true, "adeepb", ""},
        {"entities", "<!DOCTYPE r [" + bigEntity + "]><r><EMAIL_SUBJECT>" + manyRefs + "</EMAIL_SUBJECT></r>", false,
         "", "internal DTD subset"},
        {"empty subset", "<!DOCTYPE r []><r><EMAIL_SUBJECT>s</EMAIL_SUBJECT></r>", false, "", "internal DTD subset"},
        {"entity declared in a complete internal DTD",
         "<!DOCTYPE r [<!ELEMENT r (SMTP_PORT_NO)><!ELEMENT SMTP_PORT_NO (#PCDATA)><!ENTITY p \"587\">]>"
         "<r><SMTP_PORT_NO>&p;</SMTP_PORT_NO></r>",
         false, "", "internal DTD subset"},
        {"plain doctype", "<!DOCTYPE r><r><EMAIL_SUBJECT>s</EMAIL_SUBJECT></r>", true, "s", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(), c.bytes);
        Settings s;
        ASSERT_EQ(s.LoadConfiguration(Path()), c.loads) << ToUtf8(s.LastErrorText());
        if (c.loads)
            EXPECT_EQ(ToUtf8(s.EmailSubject()), c.subject);
        else
            EXPECT_NE(ToUtf8(s.LastErrorText()).find(c.error), std::string::npos) << ToUtf8(s.LastErrorText());
    }
}

TEST_F(ConfigurationFile, MissingFileThenSaveCreatesAPrivateCompleteFile) {
    // Two levels of directories are missing, and both are left to the save to make.
    const auto path = dir / "new" / "deeper" / "qtxfilesplitter.cfg";
    Settings s;
    EXPECT_FALSE(s.LoadConfiguration(path));
    EXPECT_EQ(AllValues(s), AllValues(Settings{}));
    ASSERT_TRUE(s.SaveConfiguration(path)) << ToUtf8(s.LastErrorText());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: the file can hold stored
    // passwords, so just its owner may read and write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    Settings loaded;
    EXPECT_TRUE(loaded.LoadConfiguration(path));
    // Nothing protected, so no key file was needed.
    EXPECT_FALSE(std::filesystem::exists(path.parent_path() / "password.key"));
}

TEST_F(ConfigurationFile, SaveReplacesTheOldFileWholeAndLeavesNoTemporaryFiles) {
    // Much longer than the new file, so writing over it in place without cutting it would leave
    // x's after the closing root tag. The mode is then opened to 0644 to show that the saved file
    // gets 0600 and does not inherit the old mode.
    WriteFile(Path(), std::string(100000, 'x'));
    ::chmod(Path().c_str(), 0644);
    Settings s;
    s.SetSmtpServer(u"new");
    ASSERT_TRUE(s.SaveConfiguration(Path()));
    Settings loaded;
    ASSERT_TRUE(loaded.LoadConfiguration(Path()));
    EXPECT_EQ(loaded.SmtpServer(), u"new");
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The one entry is the configuration itself; the empty braces stand for the end iterator.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(ConfigurationFile, FailedSaveTellsWhyAndLeavesWhatWasThere) {
    Settings s;
    // The directory is a file.
    WriteFile(dir / "plainfile", "x");
    const std::filesystem::path underAFile = dir / "plainfile" / "qtxfilesplitter.cfg";
    EXPECT_FALSE(s.SaveConfiguration(underAFile));
    EXPECT_EQ(s.LastErrorText(), u"ERROR: (20) Not a directory (save " + FromUtf8(underAFile.string()) + u")");
    // The target cannot be replaced: it is a directory with something in it.
    std::filesystem::create_directories(Path() / "inside");
    EXPECT_FALSE(s.SaveConfiguration(Path()));
    // Error 21 is EISDIR, from putting a file in place of a directory. These are the first 10
    // characters of the message; the system's wording after the number is left open.
    EXPECT_EQ(s.LastErrorText().substr(0, 10), u"ERROR: (21");
    EXPECT_TRUE(s.LastErrorText().ends_with(u" (save " + FromUtf8(Path().string()) + u")"))
        << ToUtf8(s.LastErrorText());
    EXPECT_TRUE(std::filesystem::is_directory(Path() / "inside"));
    // The two entries are plainfile and the directory at Path().
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "temporary file left";
}

TEST_F(ConfigurationFile, SaveWritesThroughASymbolicLink) {
    const auto real = dir / "real.cfg";
    WriteFile(real, "old");
    // A save that renamed its new file onto the link's own path would turn the link into a plain
    // file and leave real.cfg at "old", so the link has to be followed first.
    std::filesystem::create_symlink(real, Path());
    Settings s;
    s.SetSmtpServer(u"through");
    ASSERT_TRUE(s.SaveConfiguration(Path()));
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));
    Settings loaded;
    ASSERT_TRUE(loaded.LoadConfiguration(real));
    EXPECT_EQ(loaded.SmtpServer(), u"through");
}

TEST_F(ConfigurationFile, PasswordTravelsWithItsKeyFile) {
    const auto first = dir / "a" / "qtxfilesplitter.cfg";
    const auto second = dir / "b" / "qtxfilesplitter.cfg";
    Settings s;
    s.BindPasswordKeyFile(dir / "a" / "password.key");
    ASSERT_TRUE(s.SetFtpPassword(u"travel", false));
    ASSERT_TRUE(s.SaveConfiguration(first));

    Settings loaded;
    ASSERT_TRUE(loaded.LoadConfiguration(first));
    EXPECT_EQ(loaded.FtpPasswordPlain(), u"travel");
    // Saved elsewhere, the stored form is made readable with the key file there.
    ASSERT_TRUE(loaded.SaveConfiguration(second));
    Settings moved;
    ASSERT_TRUE(moved.LoadConfiguration(second));
    // Loading from b uses the key file in b, so reading the password here shows that the save
    // protected it anew for that place and did not copy the stored text.
    EXPECT_EQ(moved.FtpPasswordPlain(), u"travel");
    // The settings are the same in both files, so the difference lies in the stored password: each
    // directory has its own key.
    EXPECT_NE(ReadFile(first), ReadFile(second));
}

}  // namespace
}  // namespace qtxfs
