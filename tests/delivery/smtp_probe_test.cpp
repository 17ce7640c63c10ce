// The SMTP connection probe behind the Options page's Test button, against aiosmtpd, and its
// sharing of the mail library with the sends of a split.
#include <gtest/gtest.h>

#include "delivery/mail_library_use.h"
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
    EXPECT_NE(error.find(u"SMTP server Error Response."), std::u16string::npos) << ToUtf8(error);

    TempDir dir;
    WriteFile(dir / "body.txt", "body\r\n");
    WriteFile(dir / "part.bin", "part");
    MailMessage message;
    message.server = u"127.0.0.1";
    message.port = plain.Port();
    message.sender = u"splitter@example.org";
    message.recipients = u"dev@example.org";
    message.subject = u"Sub-file";
    message.bodyFile = (dir / "body.txt").u16string();
    message.attachment = (dir / "part.bin").u16string();
    error.clear();
    EXPECT_TRUE(SendMail(message, error)) << ToUtf8(error);
    EXPECT_TRUE(std::filesystem::exists(plain.Message(1)));
}

// While one thread has the library, another waits its turn, and a cancel ends the wait.
TEST(SmtpProbeTest, TheLibraryServesOneCallerAtATime) {
    MailLibraryTurn busy(nullptr);
    ASSERT_TRUE(busy.Held());
    RunControl control;
    control.Cancel();
    std::u16string error;
    EXPECT_FALSE(ProbeSmtpConnection(u"127.0.0.1", UnusedPort(), SmtpAccount{}, error, &control));
    EXPECT_EQ(error, u"Cancelled while the mail library was busy.");
    MailMessage message;
    message.server = u"127.0.0.1";
    message.port = UnusedPort();
    EXPECT_FALSE(SendMail(message, error, &control));
    EXPECT_EQ(error, u"Cancelled while the mail library was busy; nothing was sent.");
}

}  // namespace
}  // namespace qtxfs::test
