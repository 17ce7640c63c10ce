// Messages, logins and the postlark command against a real SMTP server (aiosmtpd), whose email
// package parses every message it receives.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <random>
#include <regex>

#include "postlark.h"
#include "tests/mailer/mail_test_support.h"

namespace postlark::test {
namespace {

using qtxfs::test::ReadFile;
using qtxfs::test::RunCommand;
using qtxfs::test::ShellQuote;
using qtxfs::test::TempDir;
using qtxfs::test::WriteFile;
using Lines = std::vector<std::string>;

// The server's copy of the body is compared with this byte for byte. The last line starts with a
// period because SMTP ends a message at a lone period: the sender must double a leading period and
// the receiver must drop the extra one.
const std::string kBody = "Hello,\r\nthis is the body.\r\n.a line with a leading period\r\n";

// Collects the text before each newline. Text after the last newline is dropped, so "a\nb" gives
// one line, "a", and an empty file gives none. A carriage return stays at the end of its line,
// which the length checks on raw.eml count on.
Lines ReadLines(const std::filesystem::path& path) {
    Lines lines;
    std::string text = ReadFile(path);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The seed is fixed, and std::mt19937 yields the same sequence on every platform, so a failing run
// can be repeated with the same bytes. Each draw is cut to its low byte, so zero bytes and line
// ends can occur anywhere in the data.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// One server process serves the whole suite, while the request and the temporary directories are
// new for each test. The server numbers its messages across tests, so a test must call
// NextMessage() exactly once for each message the shared server accepts. A skipped call makes a
// later test read the wrong directory.
class RealServerTest : public ::testing::Test {
protected:
    // Runs once before the first test. The entries are "user:password" pairs, and the login tests
    // send these same values. The second password holds a space, so a password cut at white space
    // would be refused.
    static void SetUpTestSuite() { server_ = new RealSmtpServer({"tim:tanstaaftanstaaf", "mailer:open sesame"}); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // The skip returns before tmp_ is filled, which is how TearDown() knows that the library was
    // never initialized. The private directory is made before PLK_Initialize() and outlives the
    // cleanup, so it covers the library's whole working time.
    void SetUp() override {
        if (!server_->Running()) GTEST_SKIP() << "aiosmtpd did not start (is python3-aiosmtpd installed?)";
        WriteFile(files_ / "body.txt", kBody);
        request_.body = (files_ / "body.txt").string();
        tmp_.emplace();
        PLK_Initialize();
    }
    // GoogleTest calls this even when SetUp() skipped the test, hence the check of tmp_. The
    // library is closed first, then the directory is searched: no test may leave a message file
    // behind, whether its sends succeeded or failed. Only after that search is the directory
    // removed.
    void TearDown() override {
        if (!tmp_) return;
        PLK_Cleaup();
        EXPECT_EQ(tmp_->LeftoverMessageFiles(), Lines{});
        tmp_.reset();
    }

    // Returns 0 on success and a negative PLK_E_ code on failure. It does not move accepted_, so a
    // caller that gets 0 still has to fetch the message with NextMessage().
    int32_t Send() { return PLK_SendMail("127.0.0.1", server_->Port(), "client.example", &request_.Data()); }

    // The directory of the message the server accepted last.
    std::filesystem::path NextMessage() { return server_->Message(++accepted_); }

    // Returns the value of the first line that begins with the name, a colon and a space, matching
    // case exactly. rfind() with position 0 tests only the start of the line, so "To" does not
    // match "Reply-To: x". The "(absent)" result keeps a missing header apart from an empty one.
    std::string Header(const std::filesystem::path& message, const std::string& name) {
        for (const auto& line : ReadLines(message / "headers.txt")) {
            if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
        }
        return "(absent)";
    }

    static RealSmtpServer* server_;
    // Number of the last message taken from the shared server. NextMessage() raises it before use,
    // so numbering starts at 1. It is static because server_ outlives the single test, and the two
    // must stay in step.
    static int accepted_;
    TempDir files_;
    // Holds a value only between a completed SetUp() and the end of TearDown().
    std::optional<PrivateTempDir> tmp_;
    Request request_;
};

RealSmtpServer* RealServerTest::server_ = nullptr;
int RealServerTest::accepted_ = 0;

struct Layout {
    const char* name;
    bool html;
    // One attachment per entry, in bytes. A size of 0 still makes an attachment, which must arrive
    // as an empty part of its own.
    std::vector<size_t> attachmentSizes;
    bool addressed;  // Cc, Bcc, tags, extended From and the optional headers
};

TEST_F(RealServerTest, MessagesArriveIntactAndParse) {
    // The sizes cover an empty file, a single byte and both sides of a multiple of three: base64
    // needs no padding for 60 or 120 bytes, but does for 1 or 61. The 5 MiB row sends far more
    // than one buffer or line could hold.
    const Layout layouts[] = {
        {"plain text", false, {}, false},
        {"html", true, {}, false},
        {"one attachment", false, {1}, false},
        {"several attachments", true, {0, 1, 60, 61, 120}, false},
        {"5 MiB attachment", false, {5u << 20}, false},
        {"every address and header", false, {61}, true},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Starts again from the defaults, because attachments are appended below and would pile up
        // from one layout to the next. The reset also clears the body path, so that is set again.
        request_ = Request{};
        request_.body = (files_ / "body.txt").string();
        request_.flags = layout.html ? PLK_FLAG_HTML_BODY : 0;
        std::vector<std::string> contents;
        for (size_t i = 0; i < layout.attachmentSizes.size(); ++i) {
            const std::string name = "part " + std::to_string(i) + ".bin";
            // The seed differs for each attachment, so two parts of equal length that changed
            // places would still be noticed.
            contents.push_back(RandomBytes(layout.attachmentSizes[i], static_cast<unsigned>(i + 1)));
            WriteFile(files_ / name, contents.back());
            request_.attachments.push_back((files_ / name).string());
        }
        if (layout.addressed) {
            request_.to = {"one@example.org", "two@example.org"};
            request_.cc = {"copy@example.org"};
            request_.bcc = {"blind@example.org"};
            request_.tags = {"X-Split-Part: 7", "X-Other: tag value"};
            request_.extendedFrom = "Sender Name <sender@example.com>";
            request_.replyTo = "reply@example.com";
            request_.errorsTo = "errors@example.com";
            request_.sender = "on-behalf@example.com";
        }
        const int32_t rc = Send();
        ASSERT_EQ(rc, 0) << ErrorText(rc);
        const auto message = NextMessage();
        // Stops here if the message counter and the server disagree, since every check below would
        // otherwise read files that do not exist.
        ASSERT_TRUE(std::filesystem::is_directory(message));
        EXPECT_EQ(ReadFile(message / "defects.txt"), "");

        // The envelope lists the sender first, then the To, Cc and Bcc recipients in that order.
        // The sender is the bare address even when the From header carries a display name.
        Lines envelope{"sender@example.com"};
        envelope.insert(envelope.end(), request_.to.begin(), request_.to.end());
        envelope.insert(envelope.end(), request_.cc.begin(), request_.cc.end());
        envelope.insert(envelope.end(), request_.bcc.begin(), request_.bcc.end());
        EXPECT_EQ(ReadLines(message / "envelope.txt"), envelope);

        // HTML or at least one attachment makes the message multipart. Plain text alone travels as
        // a single part and is expected without a boundary.
        const bool multipart = layout.html || !layout.attachmentSizes.empty();
        // The expected headers are built in the order in which they must arrive. Bcc is left out
        // on purpose: with the exact line count checked below, a Bcc header that gave away the
        // blind recipient would fail the test.
        Lines headers{"From: " + request_.extendedFrom.value_or("sender@example.com"), "From-Addr: sender@example.com",
                      "Subject: Greetings"};
        if (layout.addressed) {
            headers.insert(headers.end(), {"Reply-To: reply@example.com", "Errors-To: errors@example.com",
                                           "Sender: on-behalf@example.com", "To: one@example.org,two@example.org",
                                           "X-Split-Part: 7", "X-Other: tag value", "Cc: copy@example.org"});
        } else {
            headers.push_back("To: to@example.com");
        }
        headers.insert(headers.end(), {"MIME-Version: 1.0", "X-Mailer: Postlark by Corvalen"});
        Lines received = ReadLines(message / "headers.txt");
        // The two lines after the expected ones are read by index below, so the count has to be
        // checked first with an assertion that ends the test.
        ASSERT_GE(received.size(), headers.size() + 2);
        EXPECT_EQ(Lines(received.begin(), received.begin() + static_cast<long>(headers.size())), headers);
        // The date and the message ID change with each send, so only their place and the start of
        // the line are compared. In the "html" layout six fixed headers come first, at 0 to 5,
        // which puts Date at 6, Message-ID at 7 and Content-Type at 8.
        EXPECT_EQ(received[headers.size()].rfind("Date: ", 0), 0u);
        EXPECT_EQ(received[headers.size() + 1].rfind("Message-ID: <", 0), 0u);
        EXPECT_NE(ReadFile(message / "date.txt"), "unreadable");
        if (multipart) {
            // The exact count rules out any extra header. For "every address and header" that is
            // 12 fixed lines plus Date, Message-ID and Content-Type, 15 in all.
            ASSERT_EQ(received.size(), headers.size() + 3);
            // The request's boundary is the readable start; a random part follows.
            EXPECT_TRUE(std::regex_match(received.back(), std::regex("Content-Type: multipart/mixed; boundary=\"" +
                                                                     request_.boundary + "_[0-9a-f]{24}\"")))
                << received.back();
        } else {
            EXPECT_EQ(received.size(), headers.size() + 2);
        }

        EXPECT_EQ(ReadFile(message / "part-0.type"),
                  multipart ? (layout.html ? "text/html" : "text/plain") : "text/plain");
        EXPECT_EQ(ReadFile(message / "part-0.bin"), kBody);
        // Part 0 is the body, so attachment i arrives as part i + 1.
        for (size_t i = 0; i < contents.size(); ++i) {
            const auto part = message / ("part-" + std::to_string(i + 1));
            EXPECT_EQ(ReadFile(part.string() + ".type"), "application/octet-stream");
            EXPECT_EQ(ReadFile(part.string() + ".name"), "part " + std::to_string(i) + ".bin");
            // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so a mismatch does not print
            // megabytes of binary data.
            EXPECT_TRUE(ReadFile(part.string() + ".bin") == contents[i]) << "attachment " << i << " differs";
        }
        // No part may follow the last attachment. With five attachments the parts end at part-5,
        // so part-6.bin must not exist.
        EXPECT_FALSE(std::filesystem::exists(message / ("part-" + std::to_string(contents.size() + 1) + ".bin")));
    }
}

// Turns CR LF and a lone CR into LF, so texts can be compared when only their line ends differ.
// Each round removes or replaces the first CR, so the loop ends. "a\r\nb\rc" becomes "a\nb\nc",
// and "\r\r\n" becomes two line feeds, because the first CR has no LF right after it.
std::string WithLfLineEnds(std::string text) {
    for (size_t at; (at = text.find('\r')) != std::string::npos;) {
        if (at + 1 < text.size() && text[at + 1] == '\n')
            text.erase(at, 1);
        else
            text[at] = '\n';
    }
    return text;
}

TEST_F(RealServerTest, HostileValuesArriveWholeAndBodiesDecodeIntact) {
    for (const HostileValue& hostile : HostileHeaderValues()) {
        SCOPED_TRACE(hostile.label);
        const std::string& value = hostile.value;
        // The value is put into the request left over from the round before, so each round relies
        // on ApplyTo() overwriting what the last one set.
        hostile.ApplyTo(request_);
        const int32_t rc = Send();
        ASSERT_EQ(rc, 0) << ErrorText(rc);
        const auto message = NextMessage();
        EXPECT_EQ(ReadFile(message / "defects.txt"), "");
        Lines names;
        for (const auto& line : ReadLines(message / "decoded.txt")) {
            const std::string name = line.substr(0, line.find(':'));
            names.push_back(name);
            // The decoded header has to equal the whole value. A value cut short, or split at a
            // line break inside it, fails here.
            if (name == "Subject" || name == "From" || name == "X-Tag") {
                EXPECT_EQ(line.substr(name.size() + 2), value) << name;
            }
        }
        // A Reply-To in the decoded headers could only have come out of one of the values, which
        // would mean that a value had started a header line of its own.
        EXPECT_EQ(std::count(names.begin(), names.end(), "Reply-To"), 0);
        EXPECT_EQ(ReadFile(message / "part-0.bin"), kBody);
    }
    // Drops the hostile values still held by the request before the second half of the test, which
    // varies the body instead.
    request_ = Request{};
    request_.body = (files_ / "body.txt").string();
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
    // and the "e" of the next letters would count as one.
    request_.subject =
        "Gr\xc3\xb6\xc3\x9f"
        "e \xe2\x80\x94 \xe5\xa4\xa7\xe5\xb0\x8f";
    request_.extendedFrom = "J\xc3\xb6rg <sender@example.com>";
    WriteFile(files_ / "a.bin", "quoted");
    WriteFile(files_ / "\xe6\x97\xa5\xe6\x9c\xac.txt", "utf-8 name");
    // A quotation mark, a semicolon and "name=" all have a meaning inside a MIME parameter.
    // Written without escaping, the quote would end the name early and the rest would read as a
    // second parameter.
    const std::string quotedName = "we\"ird; name=x.txt";
    WriteFile(files_ / quotedName, "quoted name");
    request_.attachments = {(files_ / quotedName).string(), (files_ / "\xe6\x97\xa5\xe6\x9c\xac.txt").string()};
    // Each body strains one rule of mail transport: bare CRs, a period line after a bare CR
    // followed by an SMTP command, a line of 1500 characters, 10000 and more characters with no
    // line end, UTF-8 with a bare LF, a byte that is not valid UTF-8, and no text at all.
    const std::string bodies[] = {
        "bare\rCR\rin the middle\r\n",
        "smuggle\r.\r\nMAIL FROM:<x@y.zz>\r\n",
        std::string(1500, 'x') + "\r\n",
        "<html><body>" + std::string(10000, 'h') + "</body></html>",
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe6\x97\xa5\xe6\x9c\xac\n",
        "caf\xe9 in Latin-1\n",
        "",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.substr(0, 20));
        WriteFile(files_ / "body.txt", body);
        const int32_t rc = Send();
        ASSERT_EQ(rc, 0) << ErrorText(rc);
        const auto message = NextMessage();
        EXPECT_EQ(ReadFile(message / "defects.txt"), "");
        // Both sides are normalized because the kind of line end may change on the way, while the
        // number of lines and the text between them may not.
        EXPECT_EQ(WithLfLineEnds(ReadFile(message / "part-0.bin")), WithLfLineEnds(body));
        // SMTP allows 998 characters in a line before CR LF. ReadLines() takes off the LF but
        // leaves the CR, which makes 999 the largest size allowed.
        for (const auto& line : ReadLines(message / "raw.eml")) EXPECT_LE(line.size(), 999u);  // CR included
        for (const auto& line : ReadLines(message / "decoded.txt")) {
            if (line.rfind("Subject: ", 0) == 0) {
                EXPECT_EQ(line.substr(9), *request_.subject);
            } else if (line.rfind("From: ", 0) == 0) {
                EXPECT_EQ(line.substr(6), "J\xc3\xb6rg <sender@example.com>");
            }
        }
        EXPECT_EQ(ReadFile(message / "part-1.name"), quotedName);
        EXPECT_EQ(ReadFile(message / "part-2.name"), "\xe6\x97\xa5\xe6\x9c\xac.txt");
    }
}

// Mechanism names are accepted in any mix of case. The server records them in capitals, so
// "Cram-Md5" in the request is checked against "CRAM-MD5 mailer".
TEST_F(RealServerTest, EveryMechanismLogsIn) {
    const struct {
        const char* type;
        const char* user;
        const char* password;
        const char* recorded;
    } logins[] = {
        {"PLAIN", "tim", "tanstaaftanstaaf", "PLAIN tim"},
        {"login", "mailer", "open sesame", "LOGIN mailer"},
        {"CRAM-MD5", "tim", "tanstaaftanstaaf", "CRAM-MD5 tim"},
        {"Cram-Md5", "mailer", "open sesame", "CRAM-MD5 mailer"},
    };
    for (const auto& login : logins) {
        SCOPED_TRACE(login.type);
        request_.authType = login.type;
        request_.user = login.user;
        request_.password = login.password;
        // These connections have no TLS, and without this flag the library refuses the login with
        // PLK_E_AUTH_NEEDS_TLS.
        request_.flags = PLK_FLAG_ALLOW_PLAIN_AUTH;  // a relay on this host
        const int32_t rc = Send();
        ASSERT_EQ(rc, 0) << ErrorText(rc);
        const auto message = NextMessage();
        EXPECT_EQ(ReadFile(message / "auth.txt"), std::string(login.recorded) + "\n");
        // The X-Auth header repeats the mechanism as the request spelled it, so "login" stays in
        // small letters here although auth.txt says "LOGIN".
        EXPECT_EQ(Header(message, "X-Auth"), login.type);
    }
}

// A refused login delivers nothing, so NextMessage() must not be called here: the counter would
// run ahead of the server. The error text has to carry the server's own reply line, code included.
TEST_F(RealServerTest, WrongPasswordIsRefusedByEveryMechanism) {
    for (const char* type : {"PLAIN", "LOGIN", "CRAM-MD5"}) {
        SCOPED_TRACE(type);
        request_.authType = type;
        request_.user = "tim";
        request_.password = "wrong";
        request_.flags = PLK_FLAG_ALLOW_PLAIN_AUTH;
        EXPECT_EQ(Send(), PLK_E_AUTH_REFUSED);
        EXPECT_EQ(ErrorText(PLK_E_AUTH_REFUSED),
                  ExpectedErrorText(PLK_E_AUTH_REFUSED, "535 5.7.8 Authentication credentials invalid"));
    }
}

// What the server read of each login: without TLS and without the allowance nothing after EHLO
// but QUIT; with it the AUTH exchange, but only for a mechanism the server offers.
TEST_F(RealServerTest, LoginsWithoutTlsAndUnofferedMechanismsSendNothing) {
    // Two more servers with the same user: one offers no AUTH at all, the other PLAIN alone. They
    // keep their own message numbers, apart from accepted_.
    RealSmtpServer noAuth({"tim:tanstaaftanstaaf"}, {}, {"none"});
    RealSmtpServer plainOnly({"tim:tanstaaftanstaaf"}, {}, {"PLAIN"});
    ASSERT_TRUE(noAuth.Running() && plainOnly.Running());
    // The complete dialogue of a refused login. It is compared as a whole, so a stray AUTH or MAIL
    // line would show.
    const Lines nothingSent{"EHLO client.example", "QUIT"};
    const struct {
        const char* name;
        RealSmtpServer* server;
        const char* mechanism;
        bool allowed;
        int32_t rc;
        // The detail expected inside the error text. It names the mechanism in capitals even where
        // the request wrote it small, as in the "cram-md5" row. It is empty for the rows that
        // succeed.
        std::string info;
    } cases[] = {
        {"PLAIN without TLS", server_, "PLAIN", false, PLK_E_AUTH_NEEDS_TLS, "PLAIN on a connection without TLS"},
        {"LOGIN without TLS", server_, "LOGIN", false, PLK_E_AUTH_NEEDS_TLS, "LOGIN on a connection without TLS"},
        {"CRAM-MD5 without TLS", server_, "cram-md5", false, PLK_E_AUTH_NEEDS_TLS,
         "CRAM-MD5 on a connection without TLS"},
        {"PLAIN allowed", server_, "PLAIN", true, 0, ""},
        {"LOGIN allowed", server_, "LOGIN", true, 0, ""},
        {"CRAM-MD5 allowed", server_, "CRAM-MD5", true, 0, ""},
        {"no AUTH offered", &noAuth, "LOGIN", true, PLK_E_AUTH_NOT_OFFERED, "LOGIN asked; the server offers no AUTH"},
        {"another mechanism offered", &plainOnly, "CRAM-MD5", true, PLK_E_AUTH_NOT_OFFERED,
         "CRAM-MD5 asked; the server offers AUTH PLAIN"},
        {"the offered mechanism", &plainOnly, "plain", true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        request_.authType = c.mechanism;
        request_.user = "tim";
        request_.password = "tanstaaftanstaaf";
        request_.flags = c.allowed ? PLK_FLAG_ALLOW_PLAIN_AUTH : 0;
        // Finds the first message number not yet used on this row's server. The two extra servers
        // have no counter, and a refused login can then be checked by the absence of directory n.
        int n = 1;
        while (std::filesystem::exists(c.server->Message(n))) ++n;
        const int32_t rc = PLK_SendMail("127.0.0.1", c.server->Port(), "client.example", &request_.Data());
        EXPECT_EQ(rc, c.rc) << ErrorText(rc);
        const Lines session = c.server->LatestSession();
        if (c.rc != 0) {
            EXPECT_EQ(ErrorText(c.rc), ExpectedErrorText(c.rc, c.info));
            EXPECT_EQ(session, nothingSent);
            // Nothing was accepted, so the number found before the send is still free. The
            // continue also keeps NextMessage() from being called.
            EXPECT_FALSE(std::filesystem::exists(c.server->Message(n)));
            continue;
        }
        ASSERT_GE(session.size(), 2u);
        std::string mechanism = c.mechanism;
        // The cast to unsigned char is needed because std::toupper() is undefined for negative
        // values other than EOF, and char may be signed.
        for (auto& letter : mechanism) letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        EXPECT_EQ(session[1].rfind("AUTH " + mechanism, 0), 0u) << session[1];
        // A message on the shared server has to be taken through NextMessage() so that accepted_
        // moves with it. Using Message(n) there would leave the counter behind for the tests that
        // follow.
        const auto message = c.server == server_ ? NextMessage() : c.server->Message(n);
        EXPECT_EQ(ReadFile(message / "auth.txt"), mechanism + " tim\n");
    }
}

// A body that holds delimiter lines of a guessable boundary, and part headers after them, is body
// text to every parser: the attachment arrives whole and nothing else does.
TEST_F(RealServerTest, BoundaryLikeBodyLinesLeaveTheAttachmentWhole) {
    const std::string old = "----=_NextPart_000_00BF_01BF610E.1038FD70";
    // A complete part with headers and content. If a parser took the delimiter line before it as
    // real, this would turn up as an attachment named evil.exe.
    const std::string forged =
        "Content-Type: application/octet-stream; name=\"evil.exe\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nTVqQAAMAAAAEAAAA\r\n";
    // The bodies hold a closing delimiter, a whole forged part, the same with another delimiter,
    // and header lines at the very top. The real boundary is the request's start plus an
    // underscore and random hex digits, so a line made of the start alone does not match it.
    const std::string bodies[] = {
        "Before.\r\n--" + old + "--\r\nAfter the end.\r\n",
        "Before.\r\n--" + old + "\r\n" + forged + "--" + old + "--\r\n",
        "--=_Postlark\r\n" + forged + "--=_Postlark--\r\n",
        "Content-Type: text/html\r\n\r\n<p>not a header</p>\r\n",
    };
    const std::string attachment = RandomBytes(3000, 11);
    WriteFile(files_ / "sub-file.001", attachment);
    // Tried with a boundary start that the body repeats word for word, and with an empty one.
    for (const std::string& start : {old, std::string()}) {
        for (const auto& body : bodies) {
            SCOPED_TRACE("start '" + start + "', body " + body.substr(0, 30));
            WriteFile(files_ / "body.txt", body);
            request_.boundary = start;
            request_.attachments = {(files_ / "sub-file.001").string()};
            const int32_t rc = Send();
            ASSERT_EQ(rc, 0) << ErrorText(rc);
            const auto message = NextMessage();
            EXPECT_EQ(ReadFile(message / "defects.txt"), "");
            EXPECT_EQ(WithLfLineEnds(ReadFile(message / "part-0.bin")), WithLfLineEnds(body));
            EXPECT_EQ(ReadFile(message / "part-1.name"), "sub-file.001");
            EXPECT_TRUE(ReadFile(message / "part-1.bin") == attachment);
            // Part 0 is the body and part 1 the attachment. A third part would mean that text of
            // the body had been read as structure.
            EXPECT_FALSE(std::filesystem::exists(message / "part-2.bin"));
        }
    }
}

TEST_F(RealServerTest, EveryMessageGetsABoundaryOfItsOwn) {
    WriteFile(files_ / "a.bin", "attached");
    request_.attachments = {(files_ / "a.bin").string()};
    std::vector<std::string> boundaries;
    // The same request is sent twice with nothing changed, so any difference between the two
    // Content-Type values comes from the library.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Send(), 0);
        boundaries.push_back(Header(NextMessage(), "Content-Type"));
    }
    EXPECT_NE(boundaries[0], boundaries[1]);
    // Makes sure that the values compared above really hold a boundary, so the inequality is not
    // met by some other difference.
    EXPECT_NE(boundaries[0].find("boundary="), std::string::npos) << boundaries[0];
}

// An IPv6 server, named bare or in brackets, by the library and by the postlark command.
TEST_F(RealServerTest, Ipv6ServersAreReached) {
    // Set up without users and listening on the IPv6 loopback address. It counts its messages from
    // 1 in the local variable, and accepted_ is left alone.
    RealSmtpServer v6({}, {}, {std::nullopt, "::1"});
    ASSERT_TRUE(v6.Running()) << "no IPv6 loopback here?";
    int accepted = 0;
    // Three spellings of one address: bare, in brackets, and written out in full.
    for (const char* name : {"::1", "[::1]", "0:0:0:0:0:0:0:1"}) {
        const int32_t rc = PLK_SendMail(name, v6.Port(), "client.example", &request_.Data());
        EXPECT_EQ(rc, 0) << name << ": " << ErrorText(rc);
        if (rc == 0) {
            EXPECT_EQ(ReadFile(v6.Message(++accepted) / "part-0.bin"), kBody) << name;
        }
    }
    // Brackets are valid only around an IPv6 address. An IPv4 address, a missing closing bracket,
    // a host name and empty brackets are each refused, and the error detail repeats the name as it
    // was given.
    for (const char* name : {"[127.0.0.1]", "[::1", "[localhost]", "[]"}) {
        EXPECT_EQ(PLK_SendMail(name, v6.Port(), "client.example", &request_.Data()), PLK_E_BAD_SERVER_ADDRESS) << name;
        EXPECT_EQ(ErrorInfo(PLK_E_BAD_SERVER_ADDRESS), name);
    }
    // The command's messages continue the numbering of the library's three, so they are expected
    // as numbers 4 and 5.
    for (const char* name : {"::1", "[::1]"}) {
        const auto sent =
            RunCommand(ShellQuote(POSTLARK_PROGRAM) + " -b " + ShellQuote(request_.body) +
                       " -s Hi -f a@b.cc -r c@d.ee -X " + ShellQuote(name) + " -P " + std::to_string(v6.Port()));
        EXPECT_EQ(sent.exitCode, 0) << name << ": " << sent.err;
        EXPECT_TRUE(std::filesystem::exists(v6.Message(++accepted))) << name;
    }
}

TEST_F(RealServerTest, CommandLineRequestsArrive) {
    WriteFile(files_ / "my file.dat", "attached bytes");
    // Inside a quoted value a doubled quotation mark stands for one, so "Part ""7"" of 9" has to
    // arrive as Part "7" of 9. The -r switch is given twice and must add a second recipient
    // instead of replacing the first. -H makes the body HTML.
    const std::string line = "QTXCOMM -b \"" + request_.body +
                             "\" -s \"Part \"\"7\"\" of 9\" -f \"a@b.cc\" -r \"c@d.ee\" -X \"127.0.0.1\" -P " +
                             std::to_string(server_->Port()) + " -a \"" + (files_ / "my file.dat").string() +
                             "\" -r e@f.gg -H -D helo.example";
    const int32_t rc = PLK_SendMailEx(line.c_str());
    ASSERT_EQ(rc, 0) << ErrorText(rc);
    const auto message = NextMessage();
    EXPECT_EQ(Header(message, "Subject"), "Part \"7\" of 9");
    EXPECT_EQ(ReadLines(message / "envelope.txt"), (Lines{"a@b.cc", "c@d.ee", "e@f.gg"}));
    EXPECT_EQ(ReadFile(message / "part-0.type"), "text/html");
    EXPECT_EQ(ReadFile(message / "part-1.name"), "my file.dat");
    EXPECT_EQ(ReadFile(message / "part-1.bin"), "attached bytes");
}

TEST_F(RealServerTest, PostlarkCommandSendsAndReportsFailures) {
    const std::string program = ShellQuote(POSTLARK_PROGRAM);
    // Shared by the runs below and without a port, so each run can name the server or port it
    // needs.
    const std::string common = " -b " + ShellQuote(request_.body) + " -s Hi -f a@b.cc -r c@d.ee -X 127.0.0.1";
    auto sent = RunCommand(program + common + " -P " + std::to_string(server_->Port()));
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.err, "");
    // An empty auth.txt shows that no login took place when none was asked for. The call also
    // counts this message, which the check on accepted_ + 1 below relies on.
    EXPECT_EQ(ReadFile(NextMessage() / "auth.txt"), "");

    // A login without TLS is refused before anything of it is sent.
    auto clear = RunCommand(program + common + " -P " + std::to_string(server_->Port()) +
                            " -h plain -u tim -p tanstaaftanstaaf -D client.example");
    // Exit codes are written as plain numbers here, so renumbering the library's constants would
    // be noticed as a change for scripts that call the command.
    EXPECT_EQ(clear.exitCode, 27);
    EXPECT_EQ(clear.err, ExpectedErrorText(PLK_E_AUTH_NEEDS_TLS, "PLAIN on a connection without TLS"));
    EXPECT_EQ(server_->LatestSession(), (Lines{"EHLO client.example", "QUIT"}));
    // Looks at the next number without raising accepted_, because no message is expected there.
    EXPECT_FALSE(std::filesystem::exists(server_->Message(accepted_ + 1)));

    RefusingPort refusing;
    auto refused = RunCommand(program + common + " -P " + std::to_string(refusing.Port()));
    EXPECT_EQ(refused.exitCode, 18);
    EXPECT_EQ(refused.err,
              ExpectedErrorText(PLK_E_CONNECT,
                                "connecting to 127.0.0.1:" + std::to_string(refusing.Port()) + ": connection refused"));

    // Switches that make no request are the user's to fix: a usage error, the library never runs.
    auto incomplete = RunCommand(program + " -s Hi -f a@b.cc -r c@d.ee");
    EXPECT_EQ(incomplete.exitCode, 2);
    // Only the first line is compared, as the command may print more help after it.
    EXPECT_EQ(incomplete.err.rfind("postlark: missing -b (the body file)\n", 0), 0u) << incomplete.err;

    auto unknown = RunCommand(program + " -q" + common);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err.rfind("postlark: unknown switch '-q'\n", 0), 0u) << unknown.err;
}

// Works like Header(), but reads the headers after their encoded words have been decoded, so a
// non-ASCII value can be compared with the text that was put in.
std::string DecodedHeader(const std::filesystem::path& message, const std::string& name) {
    for (const auto& line : ReadLines(message / "decoded.txt")) {
        if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
    }
    return "(absent)";
}

// Far more recipients, tags and attachments than the lists once held (127 and 63), through a
// request line far beyond 4095 bytes and through the postlark command.
TEST_F(RealServerTest, EveryRecipientTagAndAttachmentArrives) {
    // One argument list feeds both the request line and the shell command, so both ways are
    // checked against the same expected message.
    std::vector<std::string> args{"-b",     request_.body, "-s",        "Many", "-f",
                                  "a@b.cc", "-X",          "127.0.0.1", "-P",   std::to_string(server_->Port())};
    Lines envelope{"a@b.cc"};
    // The switches stand for To, Cc and Bcc, in the order the envelope keeps. With the sender, the
    // envelope comes to 1 + 3 * 128 = 385 lines.
    for (const std::string list : {"r", "c", "B"}) {
        for (int i = 0; i < 128; ++i) {
            const std::string address = list + std::to_string(i) + "@example.org";
            args.insert(args.end(), {"-" + list, address});
            envelope.push_back(address);
        }
    }
    for (int i = 0; i < 64; ++i) {
        const std::string name = "part" + std::to_string(i) + ".bin";
        WriteFile(files_ / name, "attachment " + std::to_string(i));
        args.insert(args.end(), {"-a", (files_ / name).string(), "-t", "X-Tag-" + std::to_string(i) + ": t"});
    }
    std::string requestLine = "QTXCOMM";
    std::string command = ShellQuote(POSTLARK_PROGRAM);
    for (const auto& arg : args) {
        // Plain quotation marks are enough, since none of these arguments holds one that would
        // have to be doubled.
        requestLine += " \"" + arg + "\"";
        command += " " + ShellQuote(arg);
    }
    // Proves that the line really is longer than 4095 bytes, so the test keeps its point if the
    // arguments are ever shortened.
    ASSERT_GT(requestLine.size(), 4095u);
    const struct {
        const char* way;
        std::function<int()> send;
    } ways[] = {
        {"request line", [&] { return PLK_SendMailEx(requestLine.c_str()); }},
        {"postlark command",
         [&] {
             const auto run = RunCommand(command);
             EXPECT_EQ(run.err, "");
             return run.exitCode;
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        const int rc = way.send();
        // Only negative results are library codes with a text. A positive one is the exit code of
        // the command, whose error output was already checked.
        ASSERT_EQ(rc, 0) << (rc < 0 ? ErrorText(rc) : "");
        const auto message = NextMessage();
        EXPECT_EQ(ReadFile(message / "defects.txt"), "");
        EXPECT_EQ(ReadLines(message / "envelope.txt"), envelope);  // one RCPT TO each
        for (const char* header : {"To", "Cc"}) {
            const std::string value = Header(message, header);
            // Each address holds one @, so counting them counts the addresses. To and Cc must show
            // 128 each, which also means that no Bcc address was added to either.
            EXPECT_EQ(std::count(value.begin(), value.end(), '@'), 128) << header;
        }
        const Lines headers = ReadLines(message / "headers.txt");
        EXPECT_EQ(std::count_if(headers.begin(), headers.end(),
                                [](const std::string& line) { return line.rfind("X-Tag-", 0) == 0; }),
                  64);
        for (int i = 0; i < 64; ++i) {
            const auto part = message / ("part-" + std::to_string(i + 1));
            EXPECT_EQ(ReadFile(part.string() + ".name"), "part" + std::to_string(i) + ".bin");
            EXPECT_EQ(ReadFile(part.string() + ".bin"), "attachment " + std::to_string(i));
        }
        EXPECT_FALSE(std::filesystem::exists(message / "part-65.bin"));
    }
}

// A missing or unreadable attachment stops the send before it starts: the message never goes
// out without it.
TEST_F(RealServerTest, AttachmentsThatCannotBeReadStopTheSend) {
    WriteFile(files_ / "good.bin", "good");
    WriteFile(files_ / "locked.bin", "locked");
    std::filesystem::permissions(files_ / "locked.bin", std::filesystem::perms::none);
    // Root can open a file whatever its permission bits say, so access() is asked whether the lock
    // has any effect for this user.
    const bool permissionsHold = ::access((files_ / "locked.bin").c_str(), R_OK) != 0;  // not for root
    const std::string good = (files_ / "good.bin").string();
    const std::string command = ShellQuote(POSTLARK_PROGRAM) + " -b " + ShellQuote(request_.body) +
                                " -s Hi -f a@b.cc -r c@d.ee -X 127.0.0.1 -P " + std::to_string(server_->Port()) +
                                " -a " + ShellQuote(good) + " -a ";
    // A missing file, a file in a missing directory, a directory, and a file without read
    // permission. The reason is the system's own error text, and an empty one marks a row that
    // cannot be tested here.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(files_ / "gone.bin").string(), "No such file or directory"},
        {(files_ / "gone" / "x.bin").string(), "No such file or directory"},
        {files_.Path().string(), "Is a directory"},
        {(files_ / "locked.bin").string(), permissionsHold ? "Permission denied" : ""},
    };
    for (const auto& c : cases) {
        if (c.reason.empty()) continue;
        SCOPED_TRACE(c.path);
        const std::string info = c.path + ": " + c.reason;
        // The readable file comes first, so the failure is met with one attachment already in
        // order. Even then nothing may be sent.
        request_.attachments = {good, c.path};
        EXPECT_EQ(Send(), PLK_E_ATTACHMENT);
        EXPECT_EQ(ErrorInfo(PLK_E_ATTACHMENT), info);
        const auto run = RunCommand(command + ShellQuote(c.path));
        EXPECT_EQ(run.exitCode, 30);
        EXPECT_EQ(run.err, ExpectedErrorText(PLK_E_ATTACHMENT, info));
    }
    // None of them reached the server: the next message it accepts is this one.
    WriteFile(files_ / "final.bin", "final");
    request_.attachments = {(files_ / "final.bin").string()};
    ASSERT_EQ(Send(), 0) << ErrorText(PLK_E_ATTACHMENT);
    // If one of the refused sends had got through, NextMessage() would return that message, and
    // its first attachment would read "good" instead of "final".
    EXPECT_EQ(ReadFile(NextMessage() / "part-1.bin"), "final");
}

// The name a reader shows is the file's own: no part of it is taken for a folder, and nothing in
// it decodes into another name (a reader that decodes encoded-words in a quoted name would have
// shown the first one as "evil.exe.bin").
TEST_F(RealServerTest, AttachmentNamesArriveExactlyAsTheFilesAreNamed) {
    // On a POSIX system the backslash and the colon are ordinary characters in a file name, so
    // "..\..\boot.ini" is one file in this directory. The last name is 200 + 1 + 50 = 251 bytes
    // long, just under the usual limit of 255, and too long for a short header line.
    const std::string names[] = {
        "=?UTF-8?B?ZXZpbC5leGU=?=.bin",
        "a\\b.bin",
        "C:part.zip",
        "..\\..\\boot.ini",
        "report =?ISO-8859-1?Q?x?= final.pdf",
        "\xe6\x97\xa5\xe6\x9c\xac =?UTF-8?B?ZXZpbA==?=.txt",
        std::string(200, 'n') + "." + std::string(50, 'e'),
    };
    request_.attachments.clear();
    for (size_t i = 0; i < std::size(names); ++i) {
        WriteFile(files_ / names[i], "content " + std::to_string(i));
        request_.attachments.push_back((files_ / names[i]).string());
    }
    ASSERT_EQ(Send(), 0) << ErrorText(PLK_E_ATTACHMENT);
    const auto message = NextMessage();
    EXPECT_EQ(ReadFile(message / "defects.txt"), "");
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string part = (message / ("part-" + std::to_string(i + 1))).string();
        EXPECT_EQ(ReadFile(part + ".name"), names[i]);
        EXPECT_EQ(ReadFile(part + ".shown-name"), names[i]);
        // The content carries the index, so a name attached to the wrong file's data is noticed.
        EXPECT_EQ(ReadFile(part + ".bin"), "content " + std::to_string(i));
    }
}

// An address too long for a line (about 1000 characters without white space) after a name that
// needs encoding once crashed the library; now the whole value travels encoded and reads back as
// written, through every address field and its postlark switch.
TEST_F(RealServerTest, AddressValuesTooLongForALineArriveEncodedWhole) {
    // Both values start with a name outside ASCII and go on with 1000 or 3000 characters without a
    // space. A header can be folded only at white space, so such an address cannot be kept under
    // the line limit by folding.
    const std::string values[] = {
        "\xc3\xa9 <" + std::string(1000, 'a') + "@example.org>",
        "J\xc3\xb6rg M\xc3\xbcller <" + std::string(3000, 'b') + "@example.org>",
    };
    const struct {
        const char* header;
        // A pointer to the member of Request under test, which lets one loop fill four different
        // fields.
        std::optional<std::string> Request::*field;
        const char* option;
    } fields[] = {
        {"From", &Request::extendedFrom, "-F"},
        {"Reply-To", &Request::replyTo, "-R"},
        {"Errors-To", &Request::errorsTo, "-E"},
        {"Sender", &Request::sender, "-S"},
    };
    const std::string command = ShellQuote(POSTLARK_PROGRAM) + " -b " + ShellQuote(request_.body) +
                                " -s Hi -f a@b.cc -r c@d.ee -X 127.0.0.1 -P " + std::to_string(server_->Port());
    for (const auto& value : values) {
        for (const auto& f : fields) {
            SCOPED_TRACE(std::string(f.header) + " " + value.substr(0, 12));
            // Cleared for each field, so the long value stands in one field at a time and a
            // failure points to that field.
            request_ = Request{};
            request_.body = (files_ / "body.txt").string();
            request_.*(f.field) = value;
            const int32_t rc = Send();
            ASSERT_EQ(rc, 0) << ErrorText(rc);
            const auto run = RunCommand(command + " " + f.option + " " + ShellQuote(value));
            ASSERT_EQ(run.exitCode, 0) << run.err;
            // The elements of a braced list are evaluated from left to right, so the first is the
            // library's message and the second the command's. Both sends must have succeeded
            // before this line, or the counter would pass the server's last message.
            for (const auto& message : {NextMessage(), NextMessage()}) {
                EXPECT_EQ(ReadFile(message / "defects.txt"), "");
                EXPECT_TRUE(DecodedHeader(message, f.header) == value)
                    << DecodedHeader(message, f.header).substr(0, 80);
                for (const auto& line : ReadLines(message / "raw.eml")) EXPECT_LE(line.size(), 999u);  // CR included
            }
        }
    }
}

// Switches that cannot be used end the command before it connects: those the front end can
// judge as a usage error (exit 2), the rest with the library's own code.
TEST_F(RealServerTest, PostlarkCommandRefusesUnusableSwitches) {
    const std::string port = std::to_string(server_->Port());
    const std::string command =
        ShellQuote(POSTLARK_PROGRAM) + " -b " + ShellQuote(request_.body) + " -s Hi -f a@b.cc -r c@d.ee -X 127.0.0.1";
    const std::string usage = "postlark: ";
    // Only the start of the error output is compared. The argument numbers count the switches of
    // the common command: five pairs make 1 to 10 and -P with its port 11 and 12, so "stray" is
    // argument 13. After "-s two" as 13 and 14, "words" is argument 15.
    const struct {
        std::string switches;
        int exitCode;
        std::string errorStart;
    } cases[] = {
        {" -P " + port + " -h PLIAN -u tim -p tanstaaftanstaaf", -PLK_E_BAD_AUTH_TYPE,
         ExpectedErrorText(PLK_E_BAD_AUTH_TYPE, "PLIAN")},
        {" -P 70000", 2, usage + "-P takes a port number from 1 to 65535, not '70000'\n"},  // once sent to port 4464
        {" -P 0", 2, usage + "-P takes a port number from 1 to 65535, not '0'\n"},
        {" -P x", 2, usage + "-P takes a port number from 1 to 65535, not 'x'\n"},
        {" -P " + port + " stray", 2, usage + "argument 13 is no switch"},
        {" -P " + port + " -s two words", 2, usage + "argument 15 is no switch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        const auto run = RunCommand(command + c.switches);
        // For an error found by the library, the exit code is the library's negative code with its
        // sign removed.
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err.rfind(c.errorStart, 0), 0u) << run.err;
    }
    // None of them reached the server: the next message it accepts is this one.
    const auto sent = RunCommand(command + " -P " + port + " -s Last");
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    // The subject switch appears twice in this command, first "Hi" and then "Last", and the later
    // one counts. The distinct subject also shows that this is not a message from one of the
    // refused runs.
    EXPECT_EQ(Header(NextMessage(), "Subject"), "Last");
}

// An interrupted postlark takes its staged message with it.
TEST(PostlarkCommand, InterruptedSendLeavesNoMessageFile) {
    TempDir files;
    WriteFile(files / "body.txt", kBody);
    WriteFile(files / "big.bin", RandomBytes(1 << 20, 7));
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        PrivateTempDir tmp;  // inherited by the command through TMPDIR
        // Greets, answers the first command and then falls silent, so the command is still waiting
        // for a reply when the signal arrives.
        ScriptedServer server({"220 hi\r\n", "250 hello\r\n", "<silent>"});
        const std::string port = std::to_string(server.Port());
        // Kept in named strings made before the fork, because the argument pointers passed to
        // execl() point into them.
        const std::string body = (files / "body.txt").string();
        const std::string attachment = (files / "big.bin").string();
        // The child does nothing but start the program. If that fails it leaves through _exit(),
        // which skips the exit handlers and buffered output copied from the test process.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(POSTLARK_PROGRAM, "postlark", "-b", body.c_str(), "-s", "Hi", "-f", "a@b.cc", "-r", "c@d.ee", "-X",
                    "127.0.0.1", "-P", port.c_str(), "-a", attachment.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        // Waits (a minute at most, against a hang) until the message is staged and the server is waited for.
        for (int i = 0; i < 1200 && tmp.LeftoverMessageFiles().empty(); ++i) ::usleep(50000);
        // Exactly one staged file must exist before the signal is sent. Otherwise an empty
        // directory afterwards would prove nothing.
        EXPECT_EQ(tmp.LeftoverMessageFiles().size(), 1u);
        ::kill(pid, signalNumber);
        int status = 0;
        // Waits until the process is gone, so the search below cannot run while the file is still
        // being removed.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The process has to end by the signal itself and not by an ordinary exit, so a calling
        // shell can tell that it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(tmp.LeftoverMessageFiles(), Lines{});
        const Lines received = server.Received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.front(), "HELO postlark");  // a program name that reads as a domain stays the default
    }
}

}  // namespace
}  // namespace postlark::test
