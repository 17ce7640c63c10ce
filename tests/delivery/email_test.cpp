#include <gtest/gtest.h>

#include "delivery/email_address.h"
#include "delivery/email_body_file.h"
#include "delivery/mail_command_line.h"
#include "platform/text_conversion.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

TEST(EmailAddress, FollowsThePattern) {
    struct Case {
        std::u16string address;
        bool valid;
    };
    const Case cases[] = {
        {u"ab@cd.ee", true},
        {u"first.last-2@mail.example.co.uk", true},
        {u"a_b@c_d.org", true},
        {u"a@cd.ee", false},   // one character before the at sign
        {u"ab@c.ee", false},   // one character before the last dot
        {u"ab@cd.e", false},   // one letter after the last dot
        {u"1b@cd.ee", false},  // starts with a digit
        {u"ab@cd.e1", false},  // digit after the last dot
        {u"ab.@cd.ee", false},
        {u"ab@cd.ee ", false},
        {u"", false},
        {u"ab@cd.ee\n", false},  // "$" would accept a final line feed
        {u"ab@cd.ee\r\nBcc: x@y.zz", false},
        {u"ab@cd.ee\u0101", false},  // would be cut to a different, valid address
        {u"\u00e9b@cd.ee", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidEmailAddress(c.address), c.valid) << ToUtf8(c.address);
}

TEST(EmailAddress, ListsAreSplitAtSeparatorsAndCheckedPieceByPiece) {
    struct Case {
        std::u16string list;
        std::u16string separators;
        bool valid;
    };
    const Case cases[] = {
        {u"ab@cd.ee,fg@hi.jk", u",", true},
        {u"ab@cd.ee, fg@hi.jk", u",", false},  // the second piece starts with a space
        {u"ab@cd.ee, fg@hi.jk", u", ", true},
        {u",,ab@cd.ee,,", u",", true},
        {u"", u",", true},
        {u",,,", u",", true},
        {u"not an address", u"", true},
        {u"ab@cd.ee;x", u";", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidEmailAddressList(c.list, c.separators), c.valid) << ToUtf8(c.list);
    EXPECT_EQ(SplitAddressList(u",a,,b,", u","), (std::vector<std::u16string>{u"a", u"b"}));
}

MailMessage Inputs() {
    MailMessage in;
    in.server = u"smtp.example.org";
    in.port = 25;
    in.sender = u"from@example.org";
    in.recipients = u"to@example.org";
    in.subject = u"Sub-files";
    in.bodyFile = u"/out/data.csv_000001_email.txt";
    in.attachment = u"/out/data.csv.000001.zip";
    return in;
}

TEST(MailCommandLine, FillsTheRequestFormat) {
    const std::string base =
        "QTXCOMM -b \"/out/data.csv_000001_email.txt\" -s \"Sub-files\" -f \"from@example.org\" -r "
        "\"to@example.org\" -X \"smtp.example.org\" -P 25 -a \"/out/data.csv.000001.zip\"";
    struct Case {
        const char* what;
        std::u16string recipients;
        bool html;
        std::string expected;
    };
    const Case cases[] = {
        {"one recipient", u"to@example.org", false, base},
        {"html body", u"to@example.org", true, base + " -H"},
        {"two recipients", u"to@example.org,cc@example.org", false, base + " -r \"cc@example.org\""},
        {"three and html", u"to@example.org,,b@x.org,c@x.org,", true, base + " -r \"b@x.org\" -r \"c@x.org\" -H"},
    };
    for (const auto& c : cases) {
        auto in = Inputs();
        in.recipients = c.recipients;
        in.isHtml = c.html;
        const auto line = BuildMailCommandLine(in);
        ASSERT_TRUE(line.ok) << c.what;
        EXPECT_EQ(line.line, c.expected) << c.what;
    }
    auto in = Inputs();
    in.recipients = u"";
    in.port = 2525;
    const auto line = BuildMailCommandLine(in);
    ASSERT_TRUE(line.ok);
    EXPECT_NE(line.line.find(" -r \"\" -X \"smtp.example.org\" -P 2525 "), std::string::npos) << line.line;
}

TEST(MailCommandLine, CarriesSecurityAndLoginOnlyWhenSet) {
    const std::string base = BuildMailCommandLine(Inputs()).line;
    struct Case {
        const char* what;
        SmtpAccount account;
        std::string tail;
    };
    const Case cases[] = {
        {"nothing set", {}, ""},
        {"STARTTLS", {SmtpSecurity::StartTls, SmtpAuthType::None, u"", nullptr, u"", u""}, " -T starttls"},
        {"TLS with CA file and pin",
         {SmtpSecurity::Tls, SmtpAuthType::None, u"", nullptr, u"/etc/my ca.pem", u"AB:CD"},
         " -T tls -C \"/etc/my ca.pem\" -K \"AB:CD\""},
        {"login without security",
         {SmtpSecurity::None, SmtpAuthType::CramMd5, u"me", [] { return std::u16string(u"p\"w d"); }, u"/ignored", u""},
         " -h \"CRAM-MD5\" -u \"me\" -p \"p\"\"w d\""},
    };
    for (const auto& c : cases) {
        auto in = Inputs();
        in.account = c.account;
        const auto line = BuildMailCommandLine(in);
        ASSERT_TRUE(line.ok) << c.what;
        EXPECT_EQ(line.line, base + c.tail) << c.what;
    }
}

TEST(MailCommandLine, NoValueCanAddASwitchOrAHeader) {
    auto in = Inputs();
    in.subject = u"x\" -r \"evil@example.org";
    auto line = BuildMailCommandLine(in);
    ASSERT_TRUE(line.ok);
    EXPECT_NE(line.line.find("-s \"x\"\" -r \"\"evil@example.org\" -f"), std::string::npos) << line.line;

    for (std::u16string MailMessage::*field :
         {&MailMessage::subject, &MailMessage::sender, &MailMessage::recipients, &MailMessage::server}) {
        in = Inputs();
        in.*field += u"\r\nBcc: evil@example.org";
        line = BuildMailCommandLine(in);
        EXPECT_FALSE(line.ok);
        EXPECT_TRUE(line.line.empty());
        EXPECT_FALSE(line.errorText.empty());
    }
}

TEST(MailCommandLine, CarriesValuesWholeAsUtf8AndRefusesOverlongLines) {
    auto in = Inputs();
    in.subject = u"Gr\u00f6\u00dfe \u2014 \u5927\u5c0f";
    in.bodyFile = u"/out/\u65e5\u672c/latin \u00e9.bin_000001_email.txt";
    auto line = BuildMailCommandLine(in);
    ASSERT_TRUE(line.ok);
    EXPECT_NE(line.line.find(
                  "-b \"/out/\xe6\x97\xa5\xe6\x9c\xac/latin \xc3\xa9.bin_000001_email.txt\" -s \"Gr\xc3\xb6\xc3\x9f"
                  "e \xe2\x80\x94 \xe5\xa4\xa7\xe5\xb0\x8f\" -f"),
              std::string::npos)
        << line.line;

    in = Inputs();
    for (int i = 0; i < 300; ++i) in.recipients += u",someone" + Ascii(std::to_string(i)) + u"@example.org";
    line = BuildMailCommandLine(in);
    EXPECT_FALSE(line.ok);
    EXPECT_FALSE(line.errorText.empty());
}

TEST(BodyFile, WritesUtf8WithCrLfLineEnds) {
    test::TempDir dir;
    const auto path = FromUtf8((dir / "body.txt").string());
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"Hello\nworld\n", "Hello\r\nworld\r\n"},
        {u"\nA\r\nB\n\n", "\r\nA\r\nB\r\n\r\n"},
        {u"bare\rCR\r.\r\n", "bare\r\nCR\r\n.\r\n"},
        {u"Gr\u00fc\u00dfe\nbis \u20ac bald\n",
         "Gr\xc3\xbc\xc3\x9f"
         "e\r\nbis \xe2\x82\xac bald\r\n"},
        {u"", ""},  // an empty body is a message too
    };
    test::WriteFile(dir / "body.txt", "an older, longer body that must go away entirely");
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBodyFile(path, c.text));
        EXPECT_EQ(test::ReadFile(dir / "body.txt"), c.bytes);
    }
    EXPECT_FALSE(WriteBodyFile(u"", u"text"));
    EXPECT_FALSE(WriteBodyFile(FromUtf8((dir / "missing" / "body.txt").string()), u"text"));
}

}  // namespace
}  // namespace qtxfs
