#pragma once
// Shared pieces of the mail library's tests: a request record with owned strings, a scripted
// SMTP peer, the aiosmtpd server, and a private temporary directory for the message files.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "postlark.h"
#include "tests/support/test_support.h"

namespace postlark::test {

// Owns every string a MailSendData points to.
struct Request {
    std::string body = "body.txt";
    std::optional<std::string> subject = "Greetings";
    std::optional<std::string> from = "sender@example.com";
    std::optional<std::string> extendedFrom, replyTo, errorsTo, sender, authType, user, password;
    std::vector<std::string> to{"to@example.com"}, cc, bcc, tags, attachments;
    uint32_t flags = 0;
    int32_t version = PLK_MAIL_SEND_DATA_VERSION;
    std::string boundary = "----=_NextPart_000_00BF_01BF610E.1038FD70";

    const MailSendData& Data();

private:
    static const char* Ptr(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }
    static const char* const* List(const std::vector<std::string>& in, std::vector<const char*>& out);
    MailSendData data_{};
    std::vector<const char*> to_, cc_, bcc_, tags_, attachments_;
};

// A one-connection SMTP peer that answers each line it receives with the next scripted reply.
// The first reply is the greeting. A reply is sent as written (CR LF included); "<close>" in a
// reply closes the connection after the text before it; "<silent>" sends nothing more and keeps
// the lines received until the client hangs up; "<flood>" sends the text before it and then talks
// on until the client has closed the connection; "<stream>" repeats the text before it until then. After a 3xx reply to
// DATA the lines up to "." are taken as the message. Every received line is kept, message lines included. All waits are
// bounded.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<std::string> replies);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    int Port() const { return port_; }
    // Waits for the session to end, then gives the lines received.
    const std::vector<std::string>& Received();
    bool Connected();
    // Whether the client closed the connection while "<flood>" or "<stream>" was still sending.
    bool ClientHungUpOnFlood();

private:
    void Serve();
    int listener_ = -1;
    int port_ = 0;
    std::vector<std::string> replies_;
    std::vector<std::string> received_;
    bool connected_ = false;
    bool clientHungUpOnFlood_ = false;
    std::thread thread_;
};

// A port on 127.0.0.1 that refuses connections while this object lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A throwaway certificate authority and server certificates made with the openssl command:
// one for 127.0.0.1, ::1 and localhost, one for another name, both issued by the authority.
class TestCertificates {
public:
    TestCertificates();
    bool Made() const { return made_; }
    std::filesystem::path CaFile() const { return dir_.Path() / "ca.pem"; }
    std::filesystem::path ServerCert() const { return dir_.Path() / "server.pem"; }
    std::filesystem::path ServerKey() const { return dir_.Path() / "server.key"; }
    std::filesystem::path OtherNameCert() const { return dir_.Path() / "other.pem"; }
    std::filesystem::path OtherNameKey() const { return dir_.Path() / "other.key"; }
    // "AB:CD:..." as the openssl command prints it.
    std::string Fingerprint(const std::filesystem::path& cert) const;

private:
    qtxfs::test::TempDir dir_;
    bool made_ = false;
};

// How the aiosmtpd server secures its connections (see smtp_test_server.py).
struct ServerSecurity {
    std::string mode = "none";  // none, starttls, tls, silent-tls
    std::filesystem::path cert, key;
};

// What the aiosmtpd server offers and where it listens (see smtp_test_server.py).
struct ServerOptions {
    std::optional<std::string> authOffer;  // "none" or "PLAIN,LOGIN"; unset: every mechanism
    std::string host = "127.0.0.1";
};

// aiosmtpd from Debian, run by /usr/bin/python3, with the given user:password pairs.
class RealSmtpServer {
public:
    explicit RealSmtpServer(const std::vector<std::string>& users, const ServerSecurity& security = {},
                            const ServerOptions& options = {});
    ~RealSmtpServer();
    bool Running() const { return port_ > 0; }
    int Port() const { return port_; }
    // The n-th accepted message (1-based) as stored by the server script.
    std::filesystem::path Message(int n) const;
    // Every line the server read on its latest connection, in order, without line ends.
    std::vector<std::string> LatestSession() const;

private:
    qtxfs::test::TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Points TMPDIR at a fresh directory while it lives and tells whether message files were left.
class PrivateTempDir {
public:
    PrivateTempDir();
    ~PrivateTempDir();
    const std::filesystem::path& Path() const { return dir_.Path(); }
    std::vector<std::string> LeftoverMessageFiles() const;

private:
    qtxfs::test::TempDir dir_;
    std::optional<std::string> previous_;
};

std::string ErrorText(int32_t code);
// The text PLK_GetErrorMessage should give for the code and detail.
// The message of every code of the library's table, by code.
const std::map<int32_t, std::string>& ErrorMessages();
std::string ExpectedErrorText(int32_t code, const std::string& info);
// The "Error info" part of the error text.
std::string ErrorInfo(int32_t code);

// Header values that try to end their line early: lengths around the 998-octet line limit, each
// also followed by a header field of its own.
struct HostileValue {
    std::string label;
    std::string value;
    // Puts the value everywhere a caller can: Subject, the From text and a tag.
    void ApplyTo(Request& request) const {
        request.subject = value;
        request.extendedFrom = value;
        request.tags = {"X-Tag: " + value};
    }
};
std::vector<HostileValue> HostileHeaderValues();

}  // namespace postlark::test
