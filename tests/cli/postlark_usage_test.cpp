// postlark's front end: switches that cannot make a request are usage errors (exit 2, one line
// of usage and a pointer to --help), while what the mail library refuses keeps the library's
// code; `-b -` sends standard input as the body and leaves no copy of it behind, and `-p -` takes
// the password from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/mailer/mail_test_support.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

const std::string kPostlark = POSTLARK_PROGRAM;
const std::string kTry = "Try 'postlark --help' for more information.\n";
const std::string kMessage = " -s Hello -f a@example.org -r b@example.org";

struct UsageCase {
    std::string label;
    std::string arguments;
    std::string complaint;  // the first line of standard error
};

TEST(PostlarkUsage, SwitchesThatMakeNoRequestAreUsageErrors) {
    const std::vector<UsageCase> cases = {
        {"unknown switch", "-b body.txt -Z" + kMessage, "postlark: unknown switch '-Z'"},
        {"long unknown option", "--body body.txt" + kMessage, "postlark: unknown switch '--body'"},
        {"switch with letters glued on", "-bbody.txt" + kMessage, "postlark: unknown switch '-bbody.txt'"},
        {"value at the end missing", "-b body.txt" + kMessage + " -X", "postlark: the switch '-X' needs a value"},
        {"port not a number", "-b body.txt -P smtp" + kMessage,
         "postlark: -P takes a port number from 1 to 65535, not 'smtp'"},
        {"port out of range", "-b body.txt -P 65536" + kMessage,
         "postlark: -P takes a port number from 1 to 65535, not '65536'"},
        {"port zero", "-b body.txt -P 0" + kMessage, "postlark: -P takes a port number from 1 to 65535, not '0'"},
        // A stray word may be a password that lost its switch: only its place is named.
        {"stray word", "-b body.txt s3cret" + kMessage,
         "postlark: argument 3 is no switch (a value needs the switch before it)"},
        {"no body", kMessage, "postlark: missing -b (the body file)"},
        {"no subject", "-b body.txt -f a@example.org -r b@example.org", "postlark: missing -s (the subject)"},
        {"no sender", "-b body.txt -s Hello -r b@example.org", "postlark: missing -f (the sender)"},
        {"no recipient", "-b body.txt -s Hello -f a@example.org", "postlark: missing -r (a recipient)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = RunCommand(kPostlark + " " + c.arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.complaint + "\nusage: postlark -b body -s subject -f from -r rcpt [switches]\n" + kTry);
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
    }
}

TEST(PostlarkUsage, NoArgumentsPrintTheUsageAsAUsageError) {
    const auto r = RunCommand(kPostlark);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("usage: postlark ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("-b file "), std::string::npos) << r.err;
}

// --help and --version answer wherever a switch may stand, but not as a switch's value.
TEST(PostlarkUsage, HelpAndVersionStandWhereASwitchMay) {
    const auto help = RunCommand(kPostlark + " -s x --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("-T mode"), std::string::npos);
    const auto version = RunCommand(kPostlark + " -A --version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("postlark ", 0), 0u) << version.out;
    // "--help" as the subject is a subject: the request is then complete and goes to the server.
    const postlark::test::RefusingPort refusing;
    const auto subject =
        RunCommand(kPostlark + " -b /dev/null -s --help -f a@example.org -r b@example.org -X 127.0.0.1 -P " +
                   std::to_string(refusing.Port()));
    EXPECT_EQ(subject.exitCode, 18) << subject.err;
}

// Failures the library finds keep its codes: a security mode it does not know (-26), a server
// that refuses the connection (-18).
TEST(PostlarkUsage, TheLibrarysFailuresKeepTheirCodes) {
    const postlark::test::RefusingPort refusing;
    const std::string server = " -X 127.0.0.1 -P " + std::to_string(refusing.Port());
    TempDir dir;
    WriteFile(dir / "body.txt", "text\n");
    const std::string body = ShellQuote((dir / "body.txt").string());
    const struct {
        std::string arguments;
        int exitCode;
    } cases[] = {
        {"-b " + body + kMessage + server + " -T sometimes", 26},
        {"-b " + body + kMessage + server, 18},
    };
    for (const auto& c : cases) {
        const auto r = RunCommand(kPostlark + " " + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << "\n" << r.err;
        EXPECT_EQ(r.err.find(kTry), std::string::npos) << r.err;
    }
}

TEST(PostlarkUsage, ADashBodyIsReadFromStandardInput) {
    const postlark::test::RealSmtpServer server({});
    ASSERT_TRUE(server.Running());
    TempDir tmp;
    const std::string body = "First line of the body\nsecond line, \xc3\xa4\n";
    const auto r = RunCommand("printf '%s' " + ShellQuote(body) + " | TMPDIR=" + ShellQuote(tmp.Path().string()) + " " +
                              kPostlark + " -b -" + kMessage + " -X 127.0.0.1 -P " + std::to_string(server.Port()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string raw = ReadFile(server.Message(1) / "raw.eml");
    EXPECT_NE(raw.find("First line of the body"), std::string::npos) << raw;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path())) << "the copy of the body is left behind";
}

TEST(PostlarkUsage, ADashPasswordIsReadFromStandardInput) {
    const postlark::test::RealSmtpServer server({"splitter:s3cret"});
    ASSERT_TRUE(server.Running());
    TempDir tmp;
    const std::string body = (tmp.Path() / "body.txt").string();
    WriteFile(body, "The parts follow.\n");
    const std::string login = " -b " + ShellQuote(body) + kMessage + " -X 127.0.0.1 -P " +
                              std::to_string(server.Port()) + " -h PLAIN -u splitter -p - -A";
    const struct {
        const char* input;
        int exitCode;
    } cases[] = {{"s3cret\n", 0}, {"wrong\n", 29}};
    for (const auto& c : cases) {
        const auto r = RunCommand("printf '%s' " + ShellQuote(c.input) + " | " + kPostlark + login);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.input << r.err;
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    }
    const auto both = RunCommand("printf 'x' | " + kPostlark + " -b -" + kMessage + " -h PLAIN -u splitter -p -");
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_NE(both.err.find("-b - and -p - cannot both read standard input"), std::string::npos) << both.err;
}

}  // namespace
}  // namespace qtxfs::test
