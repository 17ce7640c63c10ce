// Splitting a command line into tokens and reading the switches into a request.
#include <gtest/gtest.h>

#include "command_line.h"
#include "library_state.h"
#include "tests/mailer/mail_test_support.h"

namespace postlark {
namespace {

using Tokens = std::vector<std::string>;

TEST(Tokenize, SplitsAtBlanksAndHonoursQuotes) {
    const std::pair<std::string, Tokens> cases[] = {
        {"", {}},
        {" \t ", {}},
        {"QTXCOMM -b body.txt", {"QTXCOMM", "-b", "body.txt"}},
        {"a\tb  c", {"a", "b", "c"}},
        {"-s \"two words\" -f x", {"-s", "two words", "-f", "x"}},
        {"-s \"say \"\"hi\"\"\"", {"-s", "say \"hi\""}},
        {"\"quoted\"rest next", {"quoted", "rest", "next"}},
        {"-s \"never closed -f x", {"-s", "never closed -f x"}},
        {"-s \"\" -f x", {"-s", "", "-f", "x"}},
        {"mid\"quote\" x", {"mid\"quote\"", "x"}},
    };
    for (const auto& [line, tokens] : cases) EXPECT_EQ(TokenizeAll(line), tokens) << line;
}

TEST(ParsePort, TakesOnlyDecimalPortNumbers) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"25", 25},
        {"1", 1},
        {"65535", 65535},
        {"0587", 587},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"70000", std::nullopt},  // would wrap to 4464
        {"4294967321", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+25", std::nullopt},
        {"  587", std::nullopt},
        {"25abc", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(ParsePort(text), port) << text;
}

struct Parsed {
    int rc;
    MailRequest request;
};

std::unique_ptr<Parsed> Parse(const std::vector<std::string>& args) {
    static std::vector<std::string> keep;  // the request points into the tokens
    keep = args;
    std::vector<const char*> argv;
    for (const auto& a : keep) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    auto parsed = std::make_unique<Parsed>();
    parsed->rc = ParseArguments(static_cast<int32_t>(keep.size()), argv.data(), parsed->request);
    return parsed;
}

std::vector<std::string> Entries(const char* const* list) {
    std::vector<std::string> out;
    for (size_t i = 0; list && list[i]; ++i) out.push_back(list[i]);
    return out;
}

TEST(ParseArguments, MinimalLineTakesTheDefaults) {
    auto p = Parse({"prog", "-b", "body.txt", "-s", "Subj", "-f", "a@b.cc", "-r", "c@d.ee"});
    ASSERT_EQ(p->rc, 0);
    const auto& r = p->request;
    EXPECT_EQ(r.server, "localhost");
    EXPECT_EQ(r.port, 25);
    EXPECT_EQ(r.heloDomain, "prog");
    EXPECT_EQ(r.data.Version, 72);
    EXPECT_STREQ(r.data.Boundary, "----=_NextPart_000_00BF_01BF610E.1038FD70");
    EXPECT_EQ(r.data.Flags, 0u);
    EXPECT_STREQ(r.data.BodyFile, "body.txt");
    EXPECT_STREQ(r.data.Subject, "Subj");
    EXPECT_STREQ(r.data.From, "a@b.cc");
    EXPECT_EQ(Entries(r.data.To), std::vector<std::string>{"c@d.ee"});
    EXPECT_EQ(r.data.ExtendedFrom, nullptr);
    EXPECT_EQ(r.data.AuthType, nullptr);
    EXPECT_EQ(r.data.Cc[0], nullptr);
    EXPECT_EQ(r.data.Attachments[0], nullptr);
}

TEST(ParseArguments, EverySwitchReachesItsField) {
    auto p = Parse(
        {"prog", "-b",           "B",  "-s",       "S",  "-f",   "F",  "-r",       "R1", "-r",       "R2", "-H",
         "-D",   "helo.example", "-X", "10.0.0.1", "-P", "2525", "-F", "Name <F>", "-R", "reply",    "-E", "errors",
         "-S",   "sender",       "-c", "C1",       "-B", "B1",   "-t", "X-Tag: 1", "-a", "file.bin", "-h", "LOGIN",
         "-u",   "user",         "-p", "-secret",  "-s", "S2",   "-A", "-L"});
    ASSERT_EQ(p->rc, 0);
    const auto& r = p->request;
    EXPECT_EQ(r.server, "10.0.0.1");
    EXPECT_EQ(r.port, 2525);
    EXPECT_EQ(r.heloDomain, "helo.example");
    EXPECT_EQ(r.data.Flags, PLK_FLAG_HTML_BODY | PLK_FLAG_ALLOW_PLAIN_AUTH | PLK_FLAG_DECLARE_SIZE);
    EXPECT_STREQ(r.data.Subject, "S2");  // the last one counts
    EXPECT_EQ(Entries(r.data.To), (std::vector<std::string>{"R1", "R2"}));
    EXPECT_STREQ(r.data.ExtendedFrom, "Name <F>");
    EXPECT_STREQ(r.data.ReplyTo, "reply");
    EXPECT_STREQ(r.data.ErrorsTo, "errors");
    EXPECT_STREQ(r.data.Sender, "sender");
    EXPECT_EQ(Entries(r.data.Cc), std::vector<std::string>{"C1"});
    EXPECT_EQ(Entries(r.data.Bcc), std::vector<std::string>{"B1"});
    EXPECT_EQ(Entries(r.data.Tags), std::vector<std::string>{"X-Tag: 1"});
    EXPECT_EQ(Entries(r.data.Attachments), std::vector<std::string>{"file.bin"});
    EXPECT_STREQ(r.data.AuthType, "LOGIN");
    EXPECT_STREQ(r.data.User, "user");
    EXPECT_STREQ(r.data.Password, "-secret");  // an argument may itself start with "-"
}

TEST(ParseArguments, SecuritySwitchesOverrideTheLibrarySettingForTheirLineOnly) {
    const std::string pin(64, 'a');
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_STARTTLS, "/etc/ca.pem", nullptr), 0);
    auto inherited = Parse({"prog", "-b", "B", "-s", "S", "-f", "F", "-r", "R"});
    ASSERT_EQ(inherited->rc, 0);
    EXPECT_EQ(inherited->request.security.mode, PLK_SECURITY_STARTTLS);
    EXPECT_EQ(inherited->request.security.caFile, "/etc/ca.pem");

    const struct {
        const char* mode;
        int32_t expected;
    } modes[] = {{"none", PLK_SECURITY_NONE}, {"StartTLS", PLK_SECURITY_STARTTLS}, {"TLS", PLK_SECURITY_TLS},
                 {"0", PLK_SECURITY_NONE},    {"1", PLK_SECURITY_STARTTLS},        {"2", PLK_SECURITY_TLS}};
    for (const auto& m : modes) {
        auto p = Parse({"prog", "-T", m.mode, "-C", "ca.pem", "-K", pin, "-b", "B", "-s", "S", "-f", "F", "-r", "R"});
        ASSERT_EQ(p->rc, 0) << m.mode;
        EXPECT_EQ(p->request.security.mode, m.expected) << m.mode;
        EXPECT_EQ(p->request.security.caFile, "ca.pem");
        EXPECT_EQ(p->request.security.fingerprint, std::string(64, 'A'));
    }
    EXPECT_EQ(CurrentTransportSecurity().mode, PLK_SECURITY_STARTTLS);  // the library setting stays
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_NONE, nullptr, nullptr), 0);
}

TEST(ParseArguments, UnusableSecuritySettingsAreRefusedBeforeSending) {
    const struct {
        std::vector<std::string> args;
        std::string detail;
    } cases[] = {
        {{"prog", "-T", "ssl", "-b", "B"}, "security mode ssl"},
        {{"prog", "-K", "AB:CD", "-b", "B"}, "fingerprint AB:CD"},
        {{"prog", "-K", std::string(64, 'g'), "-b", "B"}, "fingerprint " + std::string(64, 'g')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.args)->rc, PLK_E_BAD_TLS_SETTING) << c.detail;
        EXPECT_EQ(test::ErrorInfo(PLK_E_BAD_TLS_SETTING), c.detail);
    }
    EXPECT_EQ(PLK_SetTransportSecurity(3, nullptr, nullptr), PLK_E_BAD_TLS_SETTING);
    EXPECT_EQ(test::ErrorInfo(PLK_E_BAD_TLS_SETTING), "security mode 3");
    EXPECT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_TLS, nullptr, "12:34"), PLK_E_BAD_TLS_SETTING);
    EXPECT_EQ(CurrentTransportSecurity().mode, PLK_SECURITY_NONE);  // nothing changed
    const std::string colons =
        "0a:1B:2c:3D:4e:5F:60:71:82:93:a4:b5:c6:d7:e8:f9:0a:1B:2c:3D:4e:5F:60:71:82:93:a4:b5:c6:d7:e8:f9";
    EXPECT_EQ(NormalizeFingerprint(colons.c_str()), "0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F9");
    EXPECT_EQ(FormatFingerprint(*NormalizeFingerprint(colons.c_str())),
              "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9");
}

std::string Numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

TEST(ParseArguments, ListsTakeEveryEntry) {
    std::vector<std::string> args{"prog", "-b", "B", "-s", "S", "-f", "F"};
    for (int i = 0; i < 128; ++i) {
        args.insert(args.end(), {"-r", Numbered("r", i)});
        args.insert(args.end(), {"-c", Numbered("c", i)});
        args.insert(args.end(), {"-B", Numbered("b", i)});
    }
    for (int i = 0; i < 64; ++i) {
        args.insert(args.end(), {"-t", Numbered("T: ", i)});
        args.insert(args.end(), {"-a", Numbered("a", i)});
    }
    auto p = Parse(args);
    ASSERT_EQ(p->rc, 0);
    const auto to = Entries(p->request.data.To);
    ASSERT_EQ(to.size(), 128u);
    EXPECT_EQ(to.back(), "r127");
    EXPECT_EQ(Entries(p->request.data.Cc).size(), 128u);
    EXPECT_EQ(Entries(p->request.data.Bcc).back(), "b127");
    EXPECT_EQ(Entries(p->request.data.Tags).back(), "T: 63");
    EXPECT_EQ(Entries(p->request.data.Attachments).size(), 64u);
}

TEST(ParseArguments, ReadsOnlyTheSwitchLetter) {
    auto p = Parse({"prog", "-body", "B", "-subject", "S", "-from", "F", "-rcpt", "R", "-a"});
    ASSERT_EQ(p->rc, 0);
    EXPECT_STREQ(p->request.data.Subject, "S");
    EXPECT_EQ(p->request.data.Attachments[0], nullptr);  // a final switch without argument is ignored
}

TEST(ParseArguments, ReportsMissingAndUnknownSwitches) {
    const struct {
        std::vector<std::string> args;
        int rc;
        std::string detail;
    } cases[] = {
        {{}, PLK_E_NO_BODY_FILE, ""},
        {{"prog"}, PLK_E_NO_BODY_FILE, ""},
        {{"prog", "-b", "B"}, PLK_E_NO_SUBJECT, ""},
        {{"prog", "-b", "B", "-s", "S"}, PLK_E_NO_SENDER, ""},
        {{"prog", "-b", "B", "-s", "-f"}, PLK_E_NO_SENDER, ""},         // -f became the subject
        {{"prog", "-b", "B", "-s", "-f", "F"}, PLK_E_BAD_SWITCH, "F"},  // ... and F is left over
        {{"prog", "-b", "B", "-s", "S", "-f", "F"}, PLK_E_NO_RECIPIENT, ""},
        {{"prog", "-b", "B", "-s", "S", "-f", "F", "-r"}, PLK_E_NO_RECIPIENT, ""},
        {{"prog", "-x", "-b", "B", "-s", "S", "-f", "F", "-r", "R"}, PLK_E_BAD_SWITCH, "-x"},
        {{"prog", "-b", "B", "-", "-s", "S"}, PLK_E_BAD_SWITCH, "-"},
        {{"prog", "-Zulu", "-b", "B"}, PLK_E_BAD_SWITCH, "-Zulu"},
        // Words that belong to no switch: a lost or mistyped switch must not go unnoticed.
        {{"prog", "loose", "-b", "B", "-s", "S", "-f", "F", "-r", "R"}, PLK_E_BAD_SWITCH, "loose"},
        {{"prog", "-b", "B", "-s", "S", "-f", "F", "-r", "R", "R2"}, PLK_E_BAD_SWITCH, "R2"},
        {{"prog", "-b", "B", "-s", "two", "words", "-f", "F", "-r", "R"}, PLK_E_BAD_SWITCH, "words"},
        {{"prog", "-H", "body.txt", "-s", "S", "-f", "F", "-r", "R"}, PLK_E_BAD_SWITCH, "body.txt"},
        // Ports that are none: a number taken modulo 65536 would reach another port.
        {{"prog", "-P", "70000", "-b", "B", "-s", "S", "-f", "F", "-r", "R"}, PLK_E_BAD_SWITCH, "-P 70000"},
        {{"prog", "-b", "B", "-s", "S", "-f", "F", "-r", "R", "-P", "0"}, PLK_E_BAD_SWITCH, "-P 0"},
        {{"prog", "-b", "B", "-s", "S", "-f", "F", "-r", "R", "-P", "x"}, PLK_E_BAD_SWITCH, "-P x"},
        {{"prog", "-b", "B", "-s", "S", "-f", "F", "-r", "R", "-P", "-25"}, PLK_E_BAD_SWITCH, "-P -25"},
    };
    for (const auto& c : cases) {
        auto p = Parse(c.args);
        EXPECT_EQ(p->rc, c.rc) << ::testing::PrintToString(c.args);
        EXPECT_EQ(LastError(), c.rc);
        if (c.rc == PLK_E_BAD_SWITCH) {
            EXPECT_EQ(test::ErrorText(c.rc), test::ExpectedErrorText(c.rc, c.detail));
        }
    }
}

TEST(ParseArguments, EmptyQuotedArgumentsCountAsPresent) {
    const Tokens tokens = TokenizeAll("prog -b B -s \"\" -f \"\" -r R -X \"\"");
    auto p = Parse(tokens);
    ASSERT_EQ(p->rc, 0);
    EXPECT_STREQ(p->request.data.Subject, "");
    EXPECT_STREQ(p->request.data.From, "");
    EXPECT_EQ(p->request.server, "");
}

}  // namespace
}  // namespace postlark
