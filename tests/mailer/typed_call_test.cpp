// PLK_SendMailRequest and PLK_TestConnectionRequest against aiosmtpd and the scripted peer: every
// setting travels with the call, so calls on several threads at once keep their own, and the
// settings the older calls keep between calls play no part.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "postlark.h"
#include "tests/mailer/mail_test_support.h"

namespace postlark::test {
namespace {

using qtxfs::test::ReadFile;
using qtxfs::test::TempDir;
using qtxfs::test::WriteFile;

// Owns every string a PLK_MailRequest points to.
struct TypedRequest {
    std::string server = "127.0.0.1";
    // Port 0 is refused as a bad server address, so a test has to set a real port before it
    // expects to connect.
    int32_t port = 0;
    std::string helo = "client.example";
    int32_t security = PLK_SECURITY_NONE;
    // Left unset, each of these reaches the library as a null pointer, which is not the same as an
    // empty string.
    std::optional<std::string> caFile, fingerprint, authType, user, password;
    std::string from = "sender@example.com";
    std::vector<std::string> to{"to@example.com"};
    std::string subject = "Typed";
    std::optional<std::string> body;
    std::vector<std::string> attachments;
    uint32_t flags = 0;
    PLK_CancelCheck cancel = nullptr;
    void* cancelContext = nullptr;

    // The default secret is the one kUsers gives this user. Login leaves the flags alone, so a
    // login on a connection without TLS also needs PLK_FLAG_ALLOW_PLAIN_AUTH set by the caller.
    void Login(const char* mechanism, const char* secret = "tanstaaftanstaaf") {
        authType = mechanism;
        user = "tim";
        password = secret;
    }

    // Rebuilds the C struct from the current fields at each call, so a change made after an
    // earlier Get counts. The pointers lead into this object's own strings and vectors: they hold
    // until a field changes, Get runs again or the object goes. A copied TypedRequest carries
    // pointers into its source until its own Get has run, so call Get on the copy.
    const PLK_MailRequest& Get() {
        // One request may go through Get several times; without the clear, the second call would
        // list each recipient twice.
        toPointers_.clear();
        for (const auto& address : to) toPointers_.push_back(address.c_str());
        attachmentPointers_.clear();
        for (const auto& file : attachments) attachmentPointers_.push_back(file.c_str());
        request_ = PLK_MailRequest{};
        // The library checks this size: a request that claims 8 bytes comes back with
        // PLK_E_WRONG_VERSION.
        request_.StructSize = sizeof request_;
        request_.Server = server.c_str();
        request_.Port = port;
        request_.HeloDomain = helo.c_str();
        request_.Security = security;
        request_.CaFile = Ptr(caFile);
        request_.Fingerprint = Ptr(fingerprint);
        request_.AuthType = Ptr(authType);
        request_.User = Ptr(user);
        request_.Password = Ptr(password);
        request_.From = from.c_str();
        request_.ToCount = static_cast<uint32_t>(toPointers_.size());
        request_.To = toPointers_.data();
        request_.Subject = subject.c_str();
        request_.BodyFile = Ptr(body);
        request_.Flags = flags;
        request_.AttachmentCount = static_cast<uint32_t>(attachmentPointers_.size());
        request_.Attachments = attachmentPointers_.data();
        request_.CancelCheck = cancel;
        request_.CancelContext = cancelContext;
        return request_;
    }

private:
    static const char* Ptr(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }
    std::vector<const char*> toPointers_, attachmentPointers_;
    PLK_MailRequest request_{};
};

// The return value and the code stored in the result are kept apart, so that a test can check that
// they agree. The detail is copied out, because the buffer it was written to ends with Call.
struct Outcome {
    int32_t returned;
    int32_t code;
    std::string detail;
};

// Runs either typed call with a detail buffer two bytes larger than the size it reports. The
// filler shows what the library wrote: with size 5, a cut text without its terminator would be
// followed by x's; with size 0, an untouched buffer reads as "x".
Outcome Call(int32_t (*call)(const PLK_MailRequest*, PLK_CallResult*), const PLK_MailRequest& request,
             int32_t detailSize = 1024) {
    std::vector<char> detail(static_cast<size_t>(detailSize) + 2, 'x');
    // The last byte lies beyond the reported size, so reading the buffer as a C string ends there
    // even if the call writes nothing.
    detail.back() = '\0';
    PLK_CallResult result{};
    // A start value other than 0, so a call that never stores its code can't pass for a success.
    result.Code = 1;
    result.Detail = detail.data();
    result.DetailSize = detailSize;
    const int32_t returned = call(&request, &result);
    return {returned, result.Code, detail.data()};
}

Outcome Send(TypedRequest& request) { return Call(PLK_SendMailRequest, request.Get()); }

const std::vector<std::string> kUsers{"tim:tanstaaftanstaaf"};

// The servers start once and serve the whole suite, so their messages pile up from test to test.
// Tests tell their own apart by subject, and a subject that is counted must not be sent to the
// same server by another test. The files and the private temporary directory are made anew for
// each test.
class TypedCallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new TestCertificates;
        // The server pointers then stay null, which is why SetUp asks Made() before it touches a
        // server.
        if (!certs_->Made()) return;
        starttls_ = new RealSmtpServer(kUsers, {"starttls", certs_->ServerCert(), certs_->ServerKey()});
        implicit_ = new RealSmtpServer(kUsers, {"tls", certs_->ServerCert(), certs_->ServerKey()});
        plain_ = new RealSmtpServer(kUsers);
    }
    static void TearDownTestSuite() {
        // The servers go before the certificates they were started with; deleting a pointer that
        // stayed null does nothing.
        for (RealSmtpServer* server : {starttls_, implicit_, plain_}) delete server;
        delete certs_;
    }

    void SetUp() override {
        if (!certs_->Made()) GTEST_SKIP() << "the openssl command could not make the test certificates";
        for (RealSmtpServer* server : {starttls_, implicit_, plain_}) {
            if (!server->Running()) GTEST_SKIP() << "aiosmtpd did not start (is python3-aiosmtpd installed?)";
        }
        WriteFile(files_.Path() / "body.txt", "Hello from a typed call.\r\n");
        WriteFile(files_.Path() / "one.bin", "first attachment");
        WriteFile(files_.Path() / "two.bin", "second attachment");
        // Made last, so tmp_ stays empty when SetUp skips the test.
        tmp_.emplace();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a skip in SetUp; there is then no directory to look
        // at.
        if (!tmp_) return;
        // Checked after each test that ran, so refused and cancelled calls must clean up their
        // message files just as successful ones do. It has to come before the reset, which ends
        // the directory.
        EXPECT_EQ(tmp_->LeftoverMessageFiles(), std::vector<std::string>{});
        tmp_.reset();
    }

    // A request that can be sent as it stands: no TLS, no login, one recipient and a body file.
    TypedRequest RequestTo(const RealSmtpServer& server, const std::string& subject) {
        TypedRequest request;
        request.port = server.Port();
        request.subject = subject;
        request.body = (files_.Path() / "body.txt").string();
        return request;
    }
    TypedRequest StartTlsRequest(const std::string& subject) {
        TypedRequest request = RequestTo(*starttls_, subject);
        request.security = PLK_SECURITY_STARTTLS;
        request.caFile = certs_->CaFile().string();
        request.Login("LOGIN");
        return request;
    }

    // The directories of the messages the server accepted with the subject.
    static std::vector<std::filesystem::path> MessagesWithSubject(const RealSmtpServer& server,
                                                                  const std::string& subject) {
        std::vector<std::filesystem::path> found;
        // Messages are numbered from 1; the first missing number ends the search.
        for (int n = 1; std::filesystem::exists(server.Message(n)); ++n) {
            // The line breaks on both sides make the whole line count: "Plain" does not match
            // "Subject: Plain text". The one in front also means that a Subject on the very first
            // line of the file would not be found.
            if (ReadFile(server.Message(n) / "headers.txt").find("\nSubject: " + subject + "\n") != std::string::npos)
                found.push_back(server.Message(n));
        }
        return found;
    }

    TempDir files_;
    std::optional<PrivateTempDir> tmp_;
    static TestCertificates* certs_;
    static RealSmtpServer *starttls_, *implicit_, *plain_;
};

TestCertificates* TypedCallTest::certs_ = nullptr;
RealSmtpServer* TypedCallTest::starttls_ = nullptr;
RealSmtpServer* TypedCallTest::implicit_ = nullptr;
RealSmtpServer* TypedCallTest::plain_ = nullptr;

TEST_F(TypedCallTest, SendsWithTheSecurityAndLoginOfTheRequest) {
    struct Case {
        const char* name;
        RealSmtpServer* server;
        int32_t security;
        bool caFile, pin;
        const char* mechanism;  // null: no login
    };
    const Case cases[] = {
        {"plain", plain_, PLK_SECURITY_NONE, false, false, nullptr},
        {"STARTTLS with a CA file", starttls_, PLK_SECURITY_STARTTLS, true, false, "CRAM-MD5"},
        {"TLS with a pin", implicit_, PLK_SECURITY_TLS, false, true, "PLAIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TypedRequest request = RequestTo(*c.server, std::string("Case ") + c.name);
        request.security = c.security;
        if (c.caFile) request.caFile = certs_->CaFile().string();
        // This case sets no CA file, so the pin alone has to vouch for the server's certificate.
        if (c.pin) request.fingerprint = certs_->Fingerprint(certs_->ServerCert());
        if (c.mechanism) request.Login(c.mechanism);
        request.to = {"first@example.com", "second@example.com"};
        request.attachments = {(files_.Path() / "one.bin").string(), (files_.Path() / "two.bin").string()};
        const Outcome outcome = Send(request);
        ASSERT_EQ(outcome.returned, 0) << outcome.detail;
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(outcome.detail, "");
        // The subject holds the case's name, so exactly one message must match, even though the
        // servers keep those of other tests.
        const auto messages = MessagesWithSubject(*c.server, request.subject);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(ReadFile(messages[0] / "envelope.txt"),
                  "sender@example.com\nfirst@example.com\nsecond@example.com\n");
        EXPECT_EQ(ReadFile(messages[0] / "auth.txt"), c.mechanism ? std::string(c.mechanism) + " tim\n" : "");
        EXPECT_EQ(ReadFile(messages[0] / "part-1.bin"), "first attachment");
        EXPECT_EQ(ReadFile(messages[0] / "part-2.bin"), "second attachment");
    }
}

// With the settings in process-wide state, one thread's STARTTLS would reach the other's plain
// server (which offers none), and one thread's failure detail the other's result.
TEST_F(TypedCallTest, CallsOnSeveralThreadsAtOnceKeepTheirOwnSettingsAndResults) {
    constexpr int kRounds = 4;
    std::vector<Outcome> secured, plain, refused;
    std::atomic<int> ready{0};
    // Takes the request by value: each thread works on its own strings, and the Get inside Send
    // points the struct at that copy. Each thread appends to a vector of its own, read after the
    // joins, so no lock is needed.
    auto run = [&ready](TypedRequest request, std::vector<Outcome>& outcomes) {
        // A starting line: each thread counts itself and spins until the count is 3, so that no
        // thread finishes its rounds before the others have begun.
        ++ready;
        while (ready.load() < 3) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i) outcomes.push_back(Send(request));
    };
    TypedRequest wrongPassword = RequestTo(*plain_, "Refused");
    wrongPassword.Login("PLAIN", "wrong");
    // Without the allowance the call would end with PLK_E_AUTH_NEEDS_TLS, and the server's 535
    // reply would never be seen.
    wrongPassword.flags = PLK_FLAG_ALLOW_PLAIN_AUTH;
    // std::thread copies its arguments; std::ref makes the outcomes land in the vectors checked
    // below.
    std::thread a(run, StartTlsRequest("Secured"), std::ref(secured));
    std::thread b(run, RequestTo(*plain_, "Plain"), std::ref(plain));
    std::thread c(run, wrongPassword, std::ref(refused));
    a.join();
    b.join();
    c.join();
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(secured[i].returned, 0) << secured[i].detail;
        EXPECT_EQ(plain[i].returned, 0) << plain[i].detail;
        EXPECT_EQ(refused[i].returned, PLK_E_AUTH_REFUSED);
        EXPECT_EQ(refused[i].detail.substr(0, 4), "535 ") << refused[i].detail;
    }
    EXPECT_EQ(MessagesWithSubject(*starttls_, "Secured").size(), static_cast<size_t>(kRounds));
    EXPECT_EQ(MessagesWithSubject(*plain_, "Plain").size(), static_cast<size_t>(kRounds));
    EXPECT_TRUE(MessagesWithSubject(*plain_, "Refused").empty());
}

// The context must point to a std::atomic<int>. The first three checks answer 0 and the fourth
// answers 1, so the call is cancelled after it has waited a while, not at its first check.
int32_t CancelAfterSomeSlices(void* context) { return ++*static_cast<std::atomic<int>*>(context) > 3; }

TEST_F(TypedCallTest, ACancelEndsOnlyTheCallWhoseCheckAnswers) {
    ScriptedServer mute({"<silent>"});
    std::atomic<int> slices{0};
    TypedRequest waiting;
    waiting.port = mute.Port();
    waiting.body = (files_.Path() / "body.txt").string();
    waiting.cancel = CancelAfterSomeSlices;
    waiting.cancelContext = &slices;
    Outcome cancelled{};
    // The outcome is written on the other thread and may be read only after the join.
    std::thread t([&] { cancelled = Send(waiting); });
    TypedRequest other = RequestTo(*plain_, "Not cancelled");
    const Outcome sent = Send(other);
    t.join();
    EXPECT_EQ(cancelled.returned, PLK_E_CANCELLED);
    EXPECT_EQ(cancelled.code, PLK_E_CANCELLED);
    EXPECT_EQ(sent.returned, 0) << sent.detail;
    EXPECT_EQ(MessagesWithSubject(*plain_, "Not cancelled").size(), 1u);

    // The first call left the count above 3; without the reset the probe would be cancelled at its
    // very first check.
    slices = 0;
    TypedRequest probe;
    ScriptedServer muteProbe({"<silent>"});
    probe.port = muteProbe.Port();
    probe.cancel = CancelAfterSomeSlices;
    probe.cancelContext = &slices;
    EXPECT_EQ(Call(PLK_TestConnectionRequest, probe.Get()).code, PLK_E_CANCELLED);
}

int32_t AlwaysCancel(void*) { return 1; }

TEST_F(TypedCallTest, TheSettingsOfTheOlderCallsPlayNoPart) {
    WriteFile(files_.Path() / "replacement.txt", "Replaced body\r\n");
    const std::u16string replacement = (files_.Path() / "replacement.txt").u16string();
    // Each of these three settings would show if a typed call read it: plain_ offers no STARTTLS,
    // the check cancels at once, and the replacement file holds a different body.
    ASSERT_EQ(PLK_SetTransportSecurity(PLK_SECURITY_STARTTLS, certs_->CaFile().string().c_str(), nullptr), 0);
    PLK_SetCancelCheck(AlwaysCancel, nullptr);
    PLK_SetContentsFilenameU(replacement.c_str());
    const std::string infoBefore = ErrorInfo(PLK_E_AUTH_REFUSED);

    TypedRequest request = RequestTo(*plain_, "Unaffected");
    const Outcome sent = Send(request);
    TypedRequest refused = RequestTo(*plain_, "Refused");
    refused.Login("LOGIN", "wrong");
    refused.flags = PLK_FLAG_ALLOW_PLAIN_AUTH;
    const Outcome failed = Send(refused);
    TypedRequest probe = RequestTo(*plain_, "");
    const Outcome probed = Call(PLK_TestConnectionRequest, probe.Get());

    // An older caller still gets what it set.
    Request old;
    old.body = (files_.Path() / "body.txt").string();
    // The check has to go before the older send, which it would cancel. The STARTTLS setting
    // stays, and the PLK_E_NO_STARTTLS expected below shows that it was in force all along.
    PLK_SetCancelCheck(nullptr, nullptr);
    const int32_t oldSend = PLK_SendMail("127.0.0.1", plain_->Port(), "client.example", &old.Data());
    // These settings belong to the process and would reach later tests. They are put back before
    // the checks, because a failing ASSERT leaves the test at once.
    PLK_SetTransportSecurity(PLK_SECURITY_NONE, nullptr, nullptr);
    PLK_SetContentsFilenameU(u"");

    EXPECT_EQ(sent.returned, 0) << sent.detail;
    const auto messages = MessagesWithSubject(*plain_, "Unaffected");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(ReadFile(messages[0] / "raw.eml").find("Hello from a typed call."), std::string::npos);
    EXPECT_EQ(failed.returned, PLK_E_AUTH_REFUSED);
    EXPECT_EQ(ErrorInfo(PLK_E_AUTH_REFUSED), infoBefore) << "a typed call's detail stays in its result";
    EXPECT_EQ(probed.returned, 0) << probed.detail;
    EXPECT_EQ(oldSend, PLK_E_NO_STARTTLS);
}

// The connection test reports success only for a login it made: without TLS that needs the
// request's allowance, whatever PLK_AllowPlainAuthentication says for the older calls.
TEST_F(TypedCallTest, TestConnectionLogsInOnlyWhereTheRequestLetsIt) {
    struct Case {
        const char* name;
        bool secured, allowed;
        const char* password;  // null: no login
        int32_t code;
        std::string detail;
    };
    const Case cases[] = {
        {"no login", false, false, nullptr, 0, ""},
        {"login without TLS", false, false, "tanstaaftanstaaf", PLK_E_AUTH_NEEDS_TLS,
         "LOGIN on a connection without TLS"},
        {"login without TLS, allowed", false, true, "tanstaaftanstaaf", 0, ""},
        {"wrong password without TLS, allowed", false, true, "wrong", PLK_E_AUTH_REFUSED,
         "535 5.7.8 Authentication credentials invalid"},
        {"login over STARTTLS", true, false, "tanstaaftanstaaf", 0, ""},
        {"wrong password over STARTTLS", true, false, "wrong", PLK_E_AUTH_REFUSED,
         "535 5.7.8 Authentication credentials invalid"},
    };
    PLK_AllowPlainAuthentication(1);  // plays no part in a typed call
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TypedRequest request = c.secured ? StartTlsRequest("") : RequestTo(*plain_, "");
        // Replaces the valid login that StartTlsRequest has already filled in.
        if (c.password) request.Login("LOGIN", c.password);
        // In the "login without TLS" case this is 0 while the process-wide allowance is 1, so a
        // call that looked at the latter would log in instead of failing.
        request.flags = c.allowed ? PLK_FLAG_ALLOW_PLAIN_AUTH : 0;
        const Outcome outcome = Call(PLK_TestConnectionRequest, request.Get());
        EXPECT_EQ(outcome.returned, c.code) << outcome.detail;
        EXPECT_EQ(outcome.detail, c.detail);
    }
    PLK_AllowPlainAuthentication(0);
}

TEST_F(TypedCallTest, TheResultCarriesTheCodeAndItsDetail) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        void (*change)(TypedRequest&);
        int32_t code;
        std::string detail;
    };
    const Case cases[] = {
        {"no body file", [](TypedRequest& r) { r.body.reset(); }, PLK_E_NO_BODY_FILE, ""},
        {"no recipient", [](TypedRequest& r) { r.to.clear(); }, PLK_E_NO_RECIPIENT, ""},
        {"unknown security mode", [](TypedRequest& r) { r.security = 7; }, PLK_E_BAD_TLS_SETTING, "security mode 7"},
        {"malformed pin", [](TypedRequest& r) { r.fingerprint = "12:AB"; }, PLK_E_BAD_TLS_SETTING, "fingerprint 12:AB"},
        {"line break in the HELO domain", [](TypedRequest& r) { r.helo = "a\r\nRSET"; }, PLK_E_LINE_BREAK_IN_FIELD,
         "HELO domain"},
        {"bracket in an address",
         [](TypedRequest& r) {
             // The first address is valid, so the second must be checked too; the detail names the
             // field, not the address.
             r.to = {"a@b.c", "x>@y.z"};
         },
         PLK_E_BAD_ADDRESS, "To"},
        {"unresolvable server", [](TypedRequest& r) { r.server = "255.255.255.255"; }, PLK_E_BAD_SERVER_ADDRESS,
         "255.255.255.255"},
        // Taken modulo 65536, these would reach a port nobody named.
        {"port past 65535", [](TypedRequest& r) { r.port = 70000; }, PLK_E_BAD_SERVER_ADDRESS, "port 70000"},
        {"port 0", [](TypedRequest& r) { r.port = 0; }, PLK_E_BAD_SERVER_ADDRESS, "port 0"},
        {"missing body file", [](TypedRequest& r) { r.body = "/no/such/body.txt"; }, PLK_E_FILE_OPEN,
         "/no/such/body.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TypedRequest request = RequestTo(*plain_, c.name);
        // The request is valid until this one change, so the code and detail can be traced to it.
        c.change(request);
        const Outcome outcome = Send(request);
        EXPECT_EQ(outcome.returned, c.code);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.detail, c.detail);
    }

    TypedRequest request = RequestTo(*plain_, "cut");
    request.Login("LOGIN", "wrong");
    request.flags = PLK_FLAG_ALLOW_PLAIN_AUTH;
    const Outcome whole = Send(request);
    ASSERT_EQ(whole.code, PLK_E_AUTH_REFUSED);
    // Five bytes hold four characters and the terminator, so "535 5.7.8 ..." is cut to "535 ".
    EXPECT_EQ(Call(PLK_SendMailRequest, request.Get(), 5).detail, whole.detail.substr(0, 4));
    EXPECT_EQ(Call(PLK_SendMailRequest, request.Get(), 0).detail, "x") << "a size of 0 leaves the buffer alone";
    EXPECT_EQ(PLK_SendMailRequest(&request.Get(), nullptr), PLK_E_AUTH_REFUSED) << "the result is optional";

    // A copy of the struct alone: its pointers still lead into request, which must stay alive and
    // unchanged while tooSmall is in use.
    PLK_MailRequest tooSmall = request.Get();
    tooSmall.StructSize = 8;
    const Outcome refused = Call(PLK_SendMailRequest, tooSmall);
    EXPECT_EQ(refused.code, PLK_E_WRONG_VERSION);
    EXPECT_EQ(refused.detail, "PLK_MailRequest of 8 bytes");
    EXPECT_EQ(Call(PLK_TestConnectionRequest, tooSmall).code, PLK_E_WRONG_VERSION);
    EXPECT_EQ(PLK_SendMailRequest(nullptr, nullptr), PLK_E_WRONG_VERSION);
}

}  // namespace
}  // namespace postlark::test
