#include <gtest/gtest.h>

#include "delivery/email_address.h"
#include "delivery/email_body_file.h"
#include "delivery/mail_library_use.h"
#include "delivery/mail_request.h"
#include "delivery/send_mail.h"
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

std::vector<std::string> Strings(const char* const* list, uint32_t count) {
    std::vector<std::string> strings;
    for (uint32_t i = 0; i < count; ++i) strings.emplace_back(list[i]);
    return strings;
}

std::string OrAbsent(const char* text) { return text ? text : "(absent)"; }

TEST(MailRequest, CarriesTheMessage) {
    struct Case {
        const char* what;
        std::u16string recipients;
        bool html;
        std::vector<std::string> to;
    };
    const Case cases[] = {
        {"one recipient", u"to@example.org", false, {"to@example.org"}},
        {"html body", u"to@example.org", true, {"to@example.org"}},
        {"two recipients", u"to@example.org,cc@example.org", false, {"to@example.org", "cc@example.org"}},
        {"three and html", u"to@example.org,,b@x.org,c@x.org,", true, {"to@example.org", "b@x.org", "c@x.org"}},
        {"none", u"", false, {}},
    };
    for (const auto& c : cases) {
        auto in = Inputs();
        in.recipients = c.recipients;
        in.isHtml = c.html;
        const MailRequest request(in, nullptr);
        const PLK_MailRequest& r = request.Get();
        EXPECT_EQ(r.StructSize, sizeof(PLK_MailRequest)) << c.what;
        EXPECT_EQ(OrAbsent(r.Server), "smtp.example.org") << c.what;
        EXPECT_EQ(r.Port, 25) << c.what;
        EXPECT_EQ(OrAbsent(r.HeloDomain), "QTXCOMM") << c.what;
        EXPECT_EQ(OrAbsent(r.From), "from@example.org") << c.what;
        EXPECT_EQ(OrAbsent(r.Subject), "Sub-files") << c.what;
        EXPECT_EQ(OrAbsent(r.BodyFile), "/out/data.csv_000001_email.txt") << c.what;
        EXPECT_EQ(Strings(r.To, r.ToCount), c.to) << c.what;
        EXPECT_EQ(Strings(r.Attachments, r.AttachmentCount), std::vector<std::string>{"/out/data.csv.000001.zip"})
            << c.what;
        // Every e-mail heeds the server's size limit.
        EXPECT_EQ(r.Flags, (c.html ? PLK_FLAG_HTML_BODY : 0u) | PLK_FLAG_DECLARE_SIZE) << c.what;
        EXPECT_EQ(r.CancelCheck, nullptr) << c.what;
    }
}

TEST(MailRequest, CarriesSecurityAndLoginOnlyWhenSet) {
    struct Case {
        const char* what;
        SmtpAccount account;
        int32_t security;
        std::string caFile, fingerprint, authType, user, password;
        uint32_t allowPlainAuthFlag = 0;
    };
    const Case cases[] = {
        {"nothing set", {}, PLK_SECURITY_NONE, "(absent)", "(absent)", "(absent)", "(absent)", "(absent)"},
        {"STARTTLS",
         {SmtpSecurity::StartTls, SmtpAuthType::None, u"", nullptr, u"", u""},
         PLK_SECURITY_STARTTLS,
         "(absent)",
         "(absent)",
         "(absent)",
         "(absent)",
         "(absent)"},
        {"TLS with CA file and pin",
         {SmtpSecurity::Tls, SmtpAuthType::None, u"", nullptr, u"/etc/my ca.pem", u"AB:CD"},
         PLK_SECURITY_TLS,
         "/etc/my ca.pem",
         "AB:CD",
         "(absent)",
         "(absent)",
         "(absent)"},
        {"login without security",
         {SmtpSecurity::None, SmtpAuthType::CramMd5, u"me", [] { return std::u16string(u"p\"w d"); }, u"/ignored", u""},
         PLK_SECURITY_NONE,
         "(absent)",
         "(absent)",
         "CRAM-MD5",
         "me",
         "p\"w d"},
        {"login without security to a relay that is allowed it",
         {SmtpSecurity::None, SmtpAuthType::Plain, u"me", [] { return std::u16string(u"pw"); }, u"", u"", true},
         PLK_SECURITY_NONE,
         "(absent)",
         "(absent)",
         "PLAIN",
         "me",
         "pw",
         PLK_FLAG_ALLOW_PLAIN_AUTH},
    };
    for (const auto& c : cases) {
        auto in = Inputs();
        in.account = c.account;
        const MailRequest request(in, nullptr);
        const MailRequest probe(in.server, in.port, in.account, nullptr);
        for (const PLK_MailRequest* r : {&request.Get(), &probe.Get()}) {
            EXPECT_EQ(r->Security, c.security) << c.what;
            EXPECT_EQ(OrAbsent(r->CaFile), c.caFile) << c.what;
            EXPECT_EQ(OrAbsent(r->Fingerprint), c.fingerprint) << c.what;
            EXPECT_EQ(OrAbsent(r->AuthType), c.authType) << c.what;
            EXPECT_EQ(OrAbsent(r->User), c.user) << c.what;
            EXPECT_EQ(OrAbsent(r->Password), c.password) << c.what;
            EXPECT_EQ(r->Flags & PLK_FLAG_ALLOW_PLAIN_AUTH, c.allowPlainAuthFlag) << c.what;
        }
        EXPECT_EQ(probe.Get().ToCount, 0u) << c.what;
        EXPECT_EQ(OrAbsent(probe.Get().BodyFile), "(absent)") << c.what;
    }
    // The allowance and the HTML body are separate switches of one field.
    auto in = Inputs();
    in.isHtml = true;
    in.account.allowPlainAuth = true;
    EXPECT_EQ(MailRequest(in, nullptr).Get().Flags,
              PLK_FLAG_HTML_BODY | PLK_FLAG_ALLOW_PLAIN_AUTH | PLK_FLAG_DECLARE_SIZE);
}

// A line break would reach a header or a command; U+0000 would end the value in the C string
// the library reads, dropping what follows it.
TEST(MailRequest, ALineBreakOrUPlus0000InAnyValueRefusesTheMessage) {
    EXPECT_EQ(MailMessageRefusal(Inputs()), u"");
    const std::u16string tails[] = {u"\r\nBcc: evil@example.org", u"\nRSET", std::u16string(u"\0.evil.org", 10)};
    for (const std::u16string& tail : tails) {
        for (std::u16string MailMessage::*field :
             {&MailMessage::subject, &MailMessage::sender, &MailMessage::recipients, &MailMessage::server,
              &MailMessage::bodyFile, &MailMessage::attachment}) {
            auto in = Inputs();
            in.*field += tail;
            EXPECT_NE(MailMessageRefusal(in).find(u"nothing was sent"), std::u16string::npos) << ToUtf8(in.*field);
        }
        auto in = Inputs();
        in.account.login = u"me" + tail;
        EXPECT_NE(MailMessageRefusal(in).find(u"nothing was sent"), std::u16string::npos);
    }
    auto in = Inputs();
    in.account.authType = SmtpAuthType::Plain;
    in.account.passwordPlain = [] { return std::u16string(u"sec\0ret", 7); };
    EXPECT_EQ(MailMessageRefusal(in), u"");
    EXPECT_NE(MailRequest(in, nullptr).Refusal().find(u"U+0000"), std::u16string::npos);
    std::u16string error;
    EXPECT_FALSE(SendMail(in, error));
    EXPECT_NE(error.find(u"U+0000"), std::u16string::npos) << ToUtf8(error);
}

// DNS knows only ASCII names: a name in another script goes in its IDNA form, one without such
// a form is refused before anything is sent; neither is cut.
TEST(MailRequest, TheServerNameTravelsInItsIdnaFormOrIsRefused) {
    auto in = Inputs();
    in.server = u"smtp.\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444";
    EXPECT_EQ(MailMessageRefusal(in), u"");
    EXPECT_EQ(OrAbsent(MailRequest(in, nullptr).Get().Server), "smtp.xn--e1afmkfd.xn--p1ai");
    EXPECT_EQ(OrAbsent(MailRequest(in.server, 25, in.account, nullptr).Get().Server), "smtp.xn--e1afmkfd.xn--p1ai");
    in.server = u"smtp.\u2603\u00a0bad";
    EXPECT_NE(MailMessageRefusal(in).find(u"not a valid international domain name"), std::u16string::npos);
}

// Nothing travels as a line any more, so neither the count of recipients nor the length of the
// values is limited on the program's side.
TEST(MailRequest, CarriesValuesWholeAsUtf8AndAnyNumberOfRecipients) {
    auto in = Inputs();
    in.subject = u"Gr\u00f6\u00dfe \u2014 \u5927\u5c0f";
    in.bodyFile = u"/out/\u65e5\u672c/latin \u00e9.bin_000001_email.txt";
    for (int i = 0; i < 300; ++i) in.recipients += u",someone" + Ascii(std::to_string(i)) + u"@example.org";
    const MailRequest request(in, nullptr);
    EXPECT_EQ(OrAbsent(request.Get().Subject),
              "Gr\xc3\xb6\xc3\x9f"
              "e \xe2\x80\x94 \xe5\xa4\xa7\xe5\xb0\x8f");
    EXPECT_EQ(OrAbsent(request.Get().BodyFile), "/out/\xe6\x97\xa5\xe6\x9c\xac/latin \xc3\xa9.bin_000001_email.txt");
    EXPECT_EQ(request.Get().ToCount, 301u);
    EXPECT_EQ(OrAbsent(request.Get().To[300]), "someone299@example.org");
}

TEST(MailLibraryErrorText, NamesTheCodeTheMessageAndTheDetailAndIsNeverEmpty) {
    struct Case {
        std::int32_t code;
        std::string detail;
        std::u16string text;
    };
    const Case cases[] = {
        {PLK_E_SERVER_ERROR, "535 5.7.8 Authentication credentials invalid",
         u"Error code    = -3\nError message = \"SMTP server Error Response.\"\nError info    = \"535 5.7.8 "
         u"Authentication credentials invalid\"\n"},
        {PLK_E_CANCELLED, "",
         u"Error code    = -20\nError message = \"Sending Cancelled By The Caller.\"\nError info    = \"\"\n"},
        {PLK_E_SERVER_ERROR,
         "550 Gr\xc3\xbc\xc3\x9f"
         "e",
         u"Error code    = -3\nError message = \"SMTP server Error Response.\"\nError info    = \"550 "
         u"Gr\u00fc\u00dfe\"\n"},
        {PLK_E_SERVER_ERROR, "550 \xfc",
         u"Error code    = -3\nError message = \"SMTP server Error Response.\"\nError info    = \"550 \u00fc\"\n"},
        {-99, "", u"The mail library gave an unknown code -99."},
        {-99, "what", u"The mail library gave an unknown code -99.\nwhat"},
    };
    for (const auto& c : cases) EXPECT_EQ(MailLibraryErrorText(c.code, c.detail), c.text) << c.code << " " << c.detail;
}

TEST(BodyFile, WritesUtf8WithCrLfLineEnds) {
    test::TempDir dir;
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
    for (const auto& c : cases) {
        EmailBodyFile body;
        ASSERT_TRUE(body.Write(c.text, "data.csv_000001_email.txt", dir.Path()));
        EXPECT_EQ(body.Path().filename(), "data.csv_000001_email.txt");
        EXPECT_EQ(test::ReadFile(body.Path()), c.bytes);
    }
    EXPECT_FALSE(EmailBodyFile().Write(u"text", "", dir.Path()));
    EXPECT_FALSE(EmailBodyFile().Write(u"text", "body.txt", dir / "missing"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The body file lives in a directory of its own that only this user can enter, and goes with
// it: another user cannot read the body or plant a link in its place.
TEST(BodyFile, LivesInAPrivateDirectoryThatGoesWithIt) {
    test::TempDir dir;
    std::filesystem::path written;
    {
        EmailBodyFile body;
        ASSERT_TRUE(body.Write(u"text", "data.csv_000001_email.txt", dir.Path()));
        written = body.Path();
        EXPECT_EQ(written.parent_path().parent_path(), dir.Path());
        EXPECT_EQ(std::filesystem::status(written.parent_path()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        EXPECT_EQ(test::ReadFile(written), "text");
    }
    EXPECT_FALSE(std::filesystem::exists(written));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
}  // namespace qtxfs
