// STARTTLS, TLS from the first byte, certificate checks and pins, against aiosmtpd with a
// throwaway certificate authority made at run time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "postlark.h"
#include "tests/mailer/mail_test_support.h"

namespace postlark::test {
namespace {

using qtxfs::test::ReadFile;
using qtxfs::test::RunCommand;
using qtxfs::test::ShellQuote;
using qtxfs::test::TempDir;
using qtxfs::test::WriteFile;

// One name:password pair, the same one that Login and the direct PLK_TestConnection calls use; a
// test that needs a refusal changes the password instead.
const std::vector<std::string> kUsers{"tim:tanstaaftanstaaf"};

// Shares five servers and one set of certificates across the suite, while the request, its files
// and the temporary directory are new for each test. Messages and sessions from earlier tests
// therefore stay on the servers, so tests look at the next free message or the latest session and
// never assume a count.
class TlsServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new TestCertificates;
        // Leaves the five server pointers null. SetUp asks Made() before it touches them, and
        // deleting null pointers in TearDownTestSuite does nothing.
        if (!certs_->Made()) return;
        const ServerSecurity good{"starttls", certs_->ServerCert(), certs_->ServerKey()};
        starttls_ = new RealSmtpServer(kUsers, good);
        implicit_ = new RealSmtpServer(kUsers, {"tls", certs_->ServerCert(), certs_->ServerKey()});
        otherName_ = new RealSmtpServer(kUsers, {"starttls", certs_->OtherNameCert(), certs_->OtherNameKey()});
        silent_ = new RealSmtpServer(kUsers, {"silent-tls", certs_->ServerCert(), certs_->ServerKey()});
        plain_ = new RealSmtpServer(kUsers);
    }
    static void TearDownTestSuite() {
        // The servers go first because they were started with key and certificate paths that come
        // from certs_.
        for (RealSmtpServer* server : {starttls_, implicit_, otherName_, silent_, plain_}) delete server;
        delete certs_;
    }

    void SetUp() override {
        // A skip returns from SetUp here, before tmp_ is filled and before PLK_Initialize, and
        // TearDown relies on that.
        if (!certs_->Made()) GTEST_SKIP() << "the openssl command could not make the test certificates";
        for (RealSmtpServer* server : {starttls_, implicit_, otherName_, silent_, plain_}) {
            if (!server->Running()) GTEST_SKIP() << "aiosmtpd did not start (is python3-aiosmtpd installed?)";
        }
        WriteFile(files_.Path() / "body.txt", "Hello over TLS.\r\n");
        WriteFile(files_.Path() / "part.bin", attachment_);
        request_.body = (files_.Path() / "body.txt").string();
        request_.attachments = {(files_.Path() / "part.bin").string()};
        // Filled just before PLK_Initialize and emptied after PLK_Cleaup, so the directory spans
        // the library's whole use in a test.
        tmp_.emplace();
        PLK_Initialize();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp skipped. An empty tmp_ means the library was
        // not initialized, so there is nothing to undo.
        if (!tmp_) return;
        // These settings belong to the library and not to a request. Undoing them here covers
        // tests that stop early at a failed ASSERT, and drops a cancel check whose context points
        // to a local variable of a finished test.
        PLK_SetTransportSecurity(PLK_SECURITY_NONE, nullptr, nullptr);
        PLK_AllowPlainAuthentication(0);
        PLK_SetTimeoutsForTesting(0, 0);
        PLK_SetCancelCheck(nullptr, nullptr);
        PLK_Cleaup();
        // Looked at only after the cleanup, so every test that ran, including those whose sends
        // were refused or cancelled, also checks that no message file is left behind.
        EXPECT_EQ(tmp_->LeftoverMessageFiles(), std::vector<std::string>{});
        tmp_.reset();
    }

    // Only fills in the request; nothing reaches a server until Send. A test that skips this call
    // sends without a login.
    void Login(const char* mechanism) {
        request_.authType = mechanism;
        request_.user = "tim";
        request_.password = "tanstaaftanstaaf";
    }
    int32_t Send(const RealSmtpServer& server, const char* host = "127.0.0.1") {
        return PLK_SendMail(host, server.Port(), "client.example", &request_.Data());
    }
    // Returns a new string, so a pointer from CaFile().c_str() is good only until the end of the
    // statement that takes it.
    static std::string CaFile() { return certs_->CaFile().string(); }
    // The directory the server's next accepted message will get.
    static std::filesystem::path NextMessage(const RealSmtpServer& server) {
        // Counts up to the first number with no directory: with messages 1 and 2 present it gives
        // the path of 3. Call it before sending, since afterwards it would name the message after
        // the one just delivered.
        int n = 1;
        while (std::filesystem::exists(server.Message(n))) ++n;
        return server.Message(n);
    }

    // In each run of 256 bytes the multiplier 131, being odd, brings up every byte value once,
    // zero, CR and LF included. The XOR with i >> 8 changes the order from run to run: byte 0 is 0
    // and byte 256 is 1. A lost, swapped or translated block therefore shows up in the comparison.
    std::string attachment_ = [] {
        std::string bytes;
        for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 131) ^ (i >> 8));
        return bytes;
    }();
    TempDir files_;
    Request request_;
    // Optional because a filled value doubles as the sign that SetUp got as far as the library.
    std::optional<PrivateTempDir> tmp_;

    static TestCertificates* certs_;
    static RealSmtpServer *starttls_, *implicit_, *otherName_, *silent_, *plain_;
};

TestCertificates* TlsServerTest::certs_ = nullptr;
RealSmtpServer* TlsServerTest::starttls_ = nullptr;
RealSmtpServer* TlsServerTest::implicit_ = nullptr;
RealSmtpServer* TlsServerTest::otherName_ = nullptr;
RealSmtpServer* TlsServerTest::silent_ = nullptr;
RealSmtpServer* TlsServerTest::plain_ = nullptr;

TEST_F(TlsServerTest, StartTlsWithEveryMechanismDeliversTheAttachmentWhole) {
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_STARTTLS, CaFile().c_str(), nullptr), 0);
    for (const char* mechanism : {"PLAIN", "LOGIN", "CRAM-MD5"}) {
        Login(mechanism);
        const auto message = NextMessage(*starttls_);
        ASSERT_EQ(Send(*starttls_), 0) << mechanism;
        // The server offers AUTH only once TLS is up; the login follows the second EHLO.
        const auto session = starttls_->LatestSession();
        // An ASSERT, because the lines below read the first four entries and would run past the
        // end of a shorter session.
        ASSERT_GE(session.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(session.begin(), session.begin() + 3),
                  (std::vector<std::string>{"EHLO client.example", "STARTTLS", "EHLO client.example"}));
        // rfind with position 0 tests for a prefix. What follows the mechanism name on the line is
        // left open, as it differs between mechanisms.
        EXPECT_EQ(session[3].rfind(std::string("AUTH ") + mechanism, 0), 0u) << session[3];
        EXPECT_EQ(ReadFile(message / "auth.txt"), std::string(mechanism) + " tim\n");
        EXPECT_EQ(ReadFile(message / "part-1.bin"), attachment_) << mechanism;
    }
    Login("LOGIN");
    ASSERT_EQ(Send(*starttls_, "localhost"), 0) << "a host name is checked against the certificate too";
}

TEST_F(TlsServerTest, TlsFromTheFirstByteDelivers) {
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_TLS, CaFile().c_str(), nullptr), 0);
    Login("PLAIN");
    const auto message = NextMessage(*implicit_);
    ASSERT_EQ(Send(*implicit_), 0);
    EXPECT_EQ(ReadFile(message / "part-1.bin"), attachment_);
}

// The scripted EHLO answer offers AUTH but no STARTTLS, so a client that fell back to clear text
// would have its chance to log in. The received lines prove that it quits straight after EHLO.
TEST_F(TlsServerTest, ServerWithoutStartTlsGetsNoCredentials) {
    ScriptedServer server({"220 plain.example\r\n", "250-plain.example\r\n250 AUTH PLAIN LOGIN\r\n", "221 bye\r\n"});
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_STARTTLS, nullptr, nullptr), 0);
    Login("PLAIN");
    EXPECT_EQ(PLK_SendMail("127.0.0.1", server.Port(), "client.example", &request_.Data()), PLK_E_NO_STARTTLS);
    EXPECT_EQ(server.Received(), (std::vector<std::string>{"EHLO client.example", "QUIT"}));
    // The error text quotes the server's whole EHLO answer, with the line break inside it kept and
    // the last one dropped.
    EXPECT_EQ(ErrorText(PLK_E_NO_STARTTLS),
              ExpectedErrorText(PLK_E_NO_STARTTLS, "250-plain.example\r\n250 AUTH PLAIN LOGIN"));
}

// Goes through three settings against one server: neither authority nor pin, which is refused; the
// right pin alone, which is enough without an authority; and a wrong pin beside the right
// authority, which is refused again.
TEST_F(TlsServerTest, UntrustedCertificateShowsItsFingerprintWhichThenPinsIt) {
    const std::string fingerprint = certs_->Fingerprint(certs_->ServerCert());
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_STARTTLS, nullptr, nullptr), 0);
    Login("LOGIN");
    EXPECT_EQ(Send(*starttls_), PLK_E_CERTIFICATE);
    EXPECT_EQ(ErrorText(PLK_E_CERTIFICATE),
              ExpectedErrorText(PLK_E_CERTIFICATE,
                                "unable to get local issuer certificate; SHA-256 fingerprint " + fingerprint));

    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_STARTTLS, nullptr, fingerprint.c_str()), 0);
    EXPECT_EQ(Send(*starttls_), 0) << ErrorText(PLK_E_CERTIFICATE);

    // A pin of another certificate refuses even a chain that would be trusted.
    const std::string other = certs_->Fingerprint(certs_->OtherNameCert());
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_STARTTLS, CaFile().c_str(), other.c_str()), 0);
    EXPECT_EQ(Send(*starttls_), PLK_E_CERTIFICATE);
    // The fingerprint reported is that of the certificate the server showed, not of the pin it
    // failed to match.
    EXPECT_EQ(ErrorInfo(PLK_E_CERTIFICATE),
              "the certificate is not the pinned one; SHA-256 fingerprint " + fingerprint);
}

// The authority is accepted here, so the name is the only ground for refusal. The reason differs
// with the kind of host: an address gives an IP mismatch, a name a hostname mismatch.
TEST_F(TlsServerTest, CertificateForAnotherNameIsRefused) {
    const std::string fingerprint = certs_->Fingerprint(certs_->OtherNameCert());
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_STARTTLS, CaFile().c_str(), nullptr), 0);
    Login("PLAIN");
    const auto unsent = NextMessage(*otherName_);
    const struct {
        const char* host;
        std::string why;
    } cases[] = {{"127.0.0.1", "IP address mismatch"}, {"localhost", "hostname mismatch"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Send(*otherName_, c.host), PLK_E_CERTIFICATE) << c.host;
        EXPECT_EQ(ErrorInfo(PLK_E_CERTIFICATE), c.why + "; SHA-256 fingerprint " + fingerprint);
    }
    EXPECT_FALSE(std::filesystem::exists(unsent));
}

TEST_F(TlsServerTest, PlainServerOnTheTlsPortFailsOnItsFirstBytes) {
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_TLS, CaFile().c_str(), nullptr), 0);
    EXPECT_EQ(Send(*plain_), PLK_E_TLS_HANDSHAKE);
    // The TLS library's reason, not the time limit's: it failed on the greeting, not after 45 s.
    const std::string text = ErrorText(PLK_E_TLS_HANDSHAKE);
    // Compares only the part before "Error info" exactly. The rest is the TLS library's own
    // wording, so the check below just searches it for a phrase.
    EXPECT_EQ(text.substr(0, text.find("Error info")),
              "Error code    = -24\nError message = \"TLS Handshake Failed.\"\n");
    EXPECT_NE(ErrorInfo(PLK_E_TLS_HANDSHAKE).find("wrong version number"), std::string::npos)
        << ErrorInfo(PLK_E_TLS_HANDSHAKE);
}

// Returns 0 for the first three calls and 1 from the fourth on, when the counter has gone from 3
// to 4. The context must point to an int that outlives the registration's use.
int32_t CancelAfterSomeSlices(void* context) { return ++*static_cast<int*>(context) > 3; }

TEST_F(TlsServerTest, SilentPeersObeyTheLimitsAndTheCancel) {
    PLK_SetTimeoutsForTesting(600, 300);
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_TLS, CaFile().c_str(), nullptr), 0);
    // Silent after the handshake: the greeting never comes.
    EXPECT_EQ(Send(*silent_), PLK_E_NETWORK);
    // Silent from the start: the handshake itself times out.
    {
        ScriptedServer mute({"<silent>"});
        EXPECT_EQ(PLK_SendMail("127.0.0.1", mute.Port(), "client.example", &request_.Data()), PLK_E_TLS_HANDSHAKE);
        EXPECT_EQ(ErrorInfo(PLK_E_TLS_HANDSHAKE), "no answer from the server within the time limit");
    }
    PLK_SetTimeoutsForTesting(0, 0);  // back to 45 s: only the cancel can end these
    int slices = 0;
    PLK_SetCancelCheck(CancelAfterSomeSlices, &slices);
    EXPECT_EQ(Send(*silent_), PLK_E_CANCELLED);
    // The counter is already above 3 after the first cancelled send. Without the reset the next
    // one would be cancelled at its first check instead of after some waiting.
    slices = 0;
    ScriptedServer mute({"<silent>"});
    EXPECT_EQ(PLK_SendMail("127.0.0.1", mute.Port(), "client.example", &request_.Data()), PLK_E_CANCELLED);
}

// The setting itself is accepted with 0 although the file does not exist; the failure comes from
// the send. Only the start of the error info is compared, leaving the reason after the path open.
TEST_F(TlsServerTest, UnreadableCaFileIsAnInvalidSetting) {
    const std::string missing = (files_.Path() / "missing.pem").string();
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_TLS, missing.c_str(), nullptr), 0);
    EXPECT_EQ(Send(*implicit_), PLK_E_BAD_TLS_SETTING);
    EXPECT_EQ(ErrorInfo(PLK_E_BAD_TLS_SETTING).rfind("CA file " + missing + ": ", 0), 0u)
        << ErrorInfo(PLK_E_BAD_TLS_SETTING);
}

TEST_F(TlsServerTest, TestConnectionLogsInAndQuitsWithoutSending) {
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_STARTTLS, CaFile().c_str(), nullptr), 0);
    const auto unsent = NextMessage(*starttls_);
    EXPECT_EQ(PLK_TestConnection("127.0.0.1", starttls_->Port(), "client.example", "LOGIN", "tim", "tanstaaftanstaaf"),
              0);
    // Same server and user with only the password changed, so the refusal must come from the login
    // and not from the TLS setup.
    EXPECT_EQ(PLK_TestConnection("127.0.0.1", starttls_->Port(), "client.example", "LOGIN", "tim", "wrong"),
              PLK_E_AUTH_REFUSED);
    EXPECT_EQ(ErrorInfo(PLK_E_AUTH_REFUSED).substr(0, 3), "535");
    EXPECT_EQ(PLK_TestConnection("127.0.0.1", plain_->Port(), "client.example", "LOGIN", "tim", "tanstaaftanstaaf"),
              PLK_E_NO_STARTTLS);
    EXPECT_FALSE(std::filesystem::exists(unsent));
}

// The older connection test has no flags: PLK_AllowPlainAuthentication stands for them. It never
// reports success for a login it did not make.
TEST_F(TlsServerTest, TestConnectionWithoutTlsLogsInOnlyWhenAllowed) {
    const auto test = [](const char* password) {
        return PLK_TestConnection("127.0.0.1", plain_->Port(), "client.example", "PLAIN", "tim", password);
    };
    // A session of just these two lines means that no AUTH command, and so no password, was sent.
    const std::vector<std::string> nothingSent{"EHLO client.example", "QUIT"};
    EXPECT_EQ(test("tanstaaftanstaaf"), PLK_E_AUTH_NEEDS_TLS);
    EXPECT_EQ(plain_->LatestSession(), nothingSent);
    ASSERT_EQ(PLK_AllowPlainAuthentication(1), 0);
    EXPECT_EQ(test("tanstaaftanstaaf"), 0) << ErrorText(PLK_E_SERVER_ERROR);
    // The space after PLAIN requires the credentials to follow on the same line. at() throws on a
    // session that is too short, which fails the test instead of reading past the end.
    EXPECT_EQ(plain_->LatestSession().at(1).rfind("AUTH PLAIN ", 0), 0u);
    EXPECT_EQ(test("wrong"), PLK_E_AUTH_REFUSED);
    EXPECT_EQ(ErrorInfo(PLK_E_AUTH_REFUSED), "535 5.7.8 Authentication credentials invalid");
    // Withdrawing the permission must take effect on the very next call, even after a login that
    // succeeded.
    ASSERT_EQ(PLK_AllowPlainAuthentication(0), 0);
    EXPECT_EQ(test("tanstaaftanstaaf"), PLK_E_AUTH_NEEDS_TLS);
    EXPECT_EQ(plain_->LatestSession(), nothingSent);
}

// An IPv6 literal is checked against the certificate's IP entries.
TEST_F(TlsServerTest, Ipv6LiteralsAreMatchedAsAddresses) {
    RealSmtpServer named(kUsers, {"starttls", certs_->ServerCert(), certs_->ServerKey()}, {std::nullopt, "::1"});
    RealSmtpServer other(kUsers, {"starttls", certs_->OtherNameCert(), certs_->OtherNameKey()}, {std::nullopt, "::1"});
    ASSERT_TRUE(named.Running() && other.Running()) << "no IPv6 loopback here?";
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_STARTTLS, CaFile().c_str(), nullptr), 0);
    Login("CRAM-MD5");
    // The bare and the bracketed form name the same address and must behave alike. The refusal has
    // to say "IP address mismatch", which shows that neither form was compared as a host name.
    for (const char* host : {"::1", "[::1]"}) {
        const auto message = NextMessage(named);
        EXPECT_EQ(Send(named, host), 0) << host << ": " << ErrorText(PLK_E_CERTIFICATE);
        EXPECT_EQ(ReadFile(message / "part-1.bin"), attachment_) << host;
        EXPECT_EQ(Send(other, host), PLK_E_CERTIFICATE) << host;
        EXPECT_EQ(ErrorInfo(PLK_E_CERTIFICATE),
                  "IP address mismatch; SHA-256 fingerprint " + certs_->Fingerprint(certs_->OtherNameCert()));
    }
}

TEST_F(TlsServerTest, PostlarkCommandTakesTheSecuritySwitches) {
    // The first pair spells out its type, from which the list's type is deduced; the second can
    // then be a plain braced pair.
    for (const auto& [mode, server] :
         {std::pair<const char*, RealSmtpServer*>{"starttls", starttls_}, {"tls", implicit_}}) {
        const auto result =
            RunCommand(std::string(POSTLARK_PROGRAM) + " -b " + ShellQuote(request_.body) +
                       " -s Subj -f a@b.cc -r c@d.ee -X 127.0.0.1 -P " + std::to_string(server->Port()) + " -T " +
                       mode + " -C " + ShellQuote(CaFile()) + " -h login -u tim -p tanstaaftanstaaf");
        EXPECT_EQ(result.exitCode, 0) << mode << ": " << result.err;
    }
    // Repeats the TLS send without -C, so the command is not told of the test authority, and
    // expects exit code 25 in place of 0.
    const auto refused =
        RunCommand(std::string(POSTLARK_PROGRAM) + " -b " + ShellQuote(request_.body) +
                   " -s Subj -f a@b.cc -r c@d.ee -X 127.0.0.1 -P " + std::to_string(implicit_->Port()) + " -T tls");
    EXPECT_EQ(refused.exitCode, 25);
    const auto help = RunCommand(std::string(POSTLARK_PROGRAM) + " --help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* line : {"-T mode", "-C file", "-K hex"}) EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace postlark::test
