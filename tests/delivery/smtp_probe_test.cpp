// The SMTP connection probe behind the Options page's Test button, against aiosmtpd, and the
// sends of a split running beside it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "delivery/send_mail.h"
#include "delivery/smtp_connection_probe.h"
#include "platform/run_control.h"
#include "platform/text_conversion.h"
#include "tests/delivery/delivery_servers.h"
#include "tests/mailer/mail_test_support.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

using postlark::test::RealSmtpServer;
using postlark::test::ServerSecurity;
using postlark::test::TestCertificates;

SmtpAccount StartTlsLogin(const TestCertificates& certs, std::u16string password) {
    SmtpAccount account;
    account.security = SmtpSecurity::StartTls;
    account.authType = SmtpAuthType::Login;
    account.login = u"splitter";
    account.passwordPlain = [password] { return password; };
    account.caFile = certs.CaFile().u16string();
    return account;
}

// A probe secures its own connection only: a later mail without security is sent in clear, as
// its request line asks, and reaches a server that offers no TLS.
// A message with a body and one attachment (written into dir) for a plain server on port.
MailMessage PlainMessage(const TempDir& dir, int port) {
    WriteFile(dir / "body.txt", "body\r\n");
    WriteFile(dir / "part.bin", "part");
    MailMessage message;
    message.server = u"127.0.0.1";
    message.port = port;
    message.sender = u"splitter@example.org";
    message.recipients = u"dev@example.org";
    message.subject = u"Sub-file";
    message.bodyFile = (dir / "body.txt").u16string();
    message.attachment = (dir / "part.bin").u16string();
    return message;
}

TEST(SmtpProbeTest, AProbesSecurityDoesNotOutliveIt) {
    const TestCertificates certs;
    ASSERT_TRUE(certs.Made());
    const RealSmtpServer secured({"splitter:s3cret"},
                                 ServerSecurity{"starttls", certs.ServerCert(), certs.ServerKey()});
    const RealSmtpServer plain({"splitter:s3cret"});
    ASSERT_TRUE(secured.Running() && plain.Running());

    std::u16string error;
    EXPECT_TRUE(ProbeSmtpConnection(u"127.0.0.1", secured.Port(), StartTlsLogin(certs, u"s3cret"), error))
        << ToUtf8(error);
    EXPECT_FALSE(ProbeSmtpConnection(u"127.0.0.1", secured.Port(), StartTlsLogin(certs, u"wrong"), error));
    EXPECT_NE(error.find(u"Login Refused By The SMTP Server."), std::u16string::npos) << ToUtf8(error);

    TempDir dir;
    const MailMessage message = PlainMessage(dir, plain.Port());
    error.clear();
    EXPECT_TRUE(SendMail(message, error)) << ToUtf8(error);
    EXPECT_TRUE(std::filesystem::exists(plain.Message(1)));
}

// The Options page's probe and a split's sends run at once, each with its own security and
// login: the probe's STARTTLS does not reach the plain sends, and each gets its own outcome.
TEST(SmtpProbeTest, ProbesAndSendsOnSeveralThreadsRunAtOnce) {
    const TestCertificates certs;
    ASSERT_TRUE(certs.Made());
    const RealSmtpServer secured({"splitter:s3cret"},
                                 ServerSecurity{"starttls", certs.ServerCert(), certs.ServerKey()});
    const RealSmtpServer plain({"splitter:s3cret"});
    ASSERT_TRUE(secured.Running() && plain.Running());
    TempDir dir;
    const MailMessage message = PlainMessage(dir, plain.Port());

    constexpr int kRounds = 3;
    struct Outcome {
        bool ok;
        std::u16string error;
    };
    std::vector<Outcome> probes, wrongProbes, sends;
    auto repeat = [](std::vector<Outcome>& outcomes, auto call) {
        for (int i = 0; i < kRounds; ++i) {
            Outcome outcome{};
            outcome.ok = call(outcome.error);
            outcomes.push_back(outcome);
        }
    };
    std::thread probing(repeat, std::ref(probes), [&](std::u16string& error) {
        return ProbeSmtpConnection(u"127.0.0.1", secured.Port(), StartTlsLogin(certs, u"s3cret"), error);
    });
    std::thread refused(repeat, std::ref(wrongProbes), [&](std::u16string& error) {
        return ProbeSmtpConnection(u"127.0.0.1", secured.Port(), StartTlsLogin(certs, u"wrong"), error);
    });
    std::thread sending(repeat, std::ref(sends), [&](std::u16string& error) { return SendMail(message, error); });
    probing.join();
    refused.join();
    sending.join();
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_TRUE(probes[i].ok) << ToUtf8(probes[i].error);
        EXPECT_FALSE(wrongProbes[i].ok);
        EXPECT_NE(wrongProbes[i].error.find(u"Error info    = \"535"), std::u16string::npos)
            << ToUtf8(wrongProbes[i].error);
        EXPECT_TRUE(sends[i].ok) << ToUtf8(sends[i].error);
        EXPECT_TRUE(std::filesystem::exists(plain.Message(i + 1)));
    }
}

// A cancelled run stops the probe and the send with the library's text, never with an empty one.
TEST(SmtpProbeTest, ACancelledRunStopsWithTheLibrarysText) {
    SilentServer server;
    ASSERT_NE(server.Port(), 0);
    RunControl control;
    control.Cancel();
    std::u16string error;
    EXPECT_FALSE(ProbeSmtpConnection(u"127.0.0.1", server.Port(), SmtpAccount{}, error, &control));
    EXPECT_NE(error.find(u"Sending Cancelled By The Caller."), std::u16string::npos) << ToUtf8(error);
    TempDir dir;
    WriteFile(dir / "body.txt", "body\r\n");
    MailMessage message;
    message.server = u"127.0.0.1";
    message.port = server.Port();
    message.sender = u"a@example.org";
    message.recipients = u"b@example.org";
    message.subject = u"s";
    message.bodyFile = (dir / "body.txt").u16string();
    error.clear();
    EXPECT_FALSE(SendMail(message, error, &control));
    EXPECT_NE(error.find(u"Sending Cancelled By The Caller."), std::u16string::npos) << ToUtf8(error);
}

}  // namespace
}  // namespace qtxfs::test
