// The server's size limit (SIZE in the EHLO reply) against a scripted peer, and the measured size
// of a message against the bytes a server receives for it.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "postlark.h"
#include "tests/mailer/mail_test_support.h"

namespace postlark::test {
namespace {

using qtxfs::test::TempDir;
using qtxfs::test::WriteFile;
using Lines = std::vector<std::string>;

const std::string kHelo = "client.example";

// The lines between DATA and the final period, as received (doubled dots included).
Lines MessageLines(const Lines& received) {
    Lines out;
    bool inData = false;
    for (const auto& line : received) {
        if (inData && line == ".") break;
        if (inData) out.push_back(line);
        if (line == "DATA") inData = true;
    }
    return out;
}

// The received lines without the message.
Lines Commands(const Lines& received) {
    Lines out;
    bool inData = false;
    for (const auto& line : received) {
        if (!inData) out.push_back(line);
        if (line == "DATA") inData = true;
        if (inData && line == ".") {
            inData = false;
            out.push_back(line);
        }
    }
    return out;
}

// Bytes on the wire before the final period, each line with CR LF.
uint64_t WireSize(const Lines& message) {
    uint64_t size = 0;
    for (const auto& line : message) size += line.size() + 2;
    return size;
}

uint64_t DoubledDots(const Lines& message) {
    uint64_t dots = 0;
    for (const auto& line : message) dots += !line.empty() && line[0] == '.';
    return dots;
}

// A request record for the typed calls, pointing into the test's Request.
PLK_MailRequest Typed(Request& request) {
    const MailSendData& data = request.Data();
    PLK_MailRequest typed{};
    typed.StructSize = sizeof typed;
    typed.Server = "127.0.0.1";
    typed.Port = 25;
    typed.HeloDomain = kHelo.c_str();
    typed.From = data.From;
    typed.ToCount = static_cast<uint32_t>(request.to.size());
    typed.To = data.To;
    typed.Subject = data.Subject;
    typed.BodyFile = data.BodyFile;
    typed.Boundary = data.Boundary;
    typed.Flags = data.Flags;
    typed.AttachmentCount = static_cast<uint32_t>(request.attachments.size());
    typed.Attachments = data.Attachments;
    return typed;
}

class SizeLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A line that starts with a dot goes out doubled; the size declared leaves that dot out.
        WriteFile(dir_.Path() / "body.txt",
                  "Hello.\n.hidden line\nGr\xc3\xbc\xc3\x9f"
                  "e\n");
        request_.body = (dir_.Path() / "body.txt").string();
        WriteFile(dir_.Path() / "part.bin", std::string(100, 'x'));
        request_.attachments = {(dir_.Path() / "part.bin").string()};
        tmp_.emplace();
        PLK_Initialize();
        PLK_SetTimeoutsForTesting(1500, 300);
    }
    void TearDown() override {
        PLK_SetTimeoutsForTesting(0, 0);
        PLK_Cleaup();
        EXPECT_EQ(tmp_->LeftoverMessageFiles(), Lines{});
        tmp_.reset();
    }

    TempDir dir_;
    std::optional<PrivateTempDir> tmp_;
    Request request_;
};

TEST_F(SizeLimitTest, DeclaresTheSizeAndHeedsTheServersLimit) {
    const Lines accept{"250 sender ok\r\n", "250 recipient ok\r\n", "354 go ahead\r\n", "250 queued\r\n",
                       "221 bye\r\n"};
    struct Case {
        std::string label;
        uint32_t flags;
        Lines hello;  // the replies up to the one to the introduction
        int32_t code;
        bool declared;  // MAIL FROM carries SIZE=
        Lines introduction;
    };
    const Lines ehlo{"EHLO client.example"};
    const Case cases[] = {
        {"without the flag a SIZE line changes nothing",
         0,
         {"220 hi\r\n", "250 hello\r\n"},
         0,
         false,
         {"HELO client.example"}},
        {"a limit above the message",
         PLK_FLAG_DECLARE_SIZE,
         {"220 hi\r\n", "250-hello\r\n250 SIZE 1000000\r\n"},
         0,
         true,
         ehlo},
        {"SIZE 0 is no limit", PLK_FLAG_DECLARE_SIZE, {"220 hi\r\n", "250-hello\r\n250 SIZE 0\r\n"}, 0, true, ehlo},
        {"SIZE without a number is no limit",
         PLK_FLAG_DECLARE_SIZE,
         {"220 hi\r\n", "250-hello\r\n250-size\r\n250 8BITMIME\r\n"},
         0,
         true,
         ehlo},
        {"a server without SIZE",
         PLK_FLAG_DECLARE_SIZE,
         {"220 hi\r\n", "250-hello\r\n250 8BITMIME\r\n"},
         0,
         false,
         ehlo},
        {"a server that knows no EHLO gets HELO",
         PLK_FLAG_DECLARE_SIZE,
         {"220 hi\r\n", "502 what\r\n", "250 hello\r\n"},
         0,
         false,
         {"EHLO client.example", "HELO client.example"}},
        {"a limit below the message stops it before MAIL FROM",
         PLK_FLAG_DECLARE_SIZE,
         {"220 hi\r\n", "250-hello\r\n250 SIZE 300\r\n", "221 bye\r\n"},
         PLK_E_MESSAGE_TOO_LARGE,
         false,
         ehlo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Lines replies = c.hello;
        if (c.code == 0) replies.insert(replies.end(), accept.begin(), accept.end());
        ScriptedServer server(replies);
        request_.flags = c.flags;
        const int32_t code = PLK_SendMail("127.0.0.1", server.Port(), kHelo.c_str(), &request_.Data());
        ASSERT_EQ(code, c.code) << ErrorText(code);
        const Lines& received = server.Received();
        Lines expected = c.introduction;
        if (c.code == PLK_E_MESSAGE_TOO_LARGE) {
            expected.push_back("QUIT");
            EXPECT_EQ(Commands(received), expected);
            std::smatch sizes;
            const std::string detail = ErrorInfo(PLK_E_MESSAGE_TOO_LARGE);
            ASSERT_TRUE(std::regex_match(
                detail, sizes, std::regex("the message is ([0-9]+) bytes, the server takes at most 300 bytes")))
                << detail;
            EXPECT_GT(std::stoull(sizes[1].str()), 300u);
            continue;
        }
        const Lines message = MessageLines(received);
        ASSERT_FALSE(message.empty());
        const uint64_t declared = WireSize(message) - DoubledDots(message);
        EXPECT_EQ(DoubledDots(message), 1u);
        std::string mailFrom = "MAIL FROM:<sender@example.com>";
        if (c.declared) mailFrom += " SIZE=" + std::to_string(declared);
        expected.insert(expected.end(), {mailFrom, "RCPT TO:<to@example.com>", "DATA", ".", "QUIT"});
        EXPECT_EQ(Commands(received), expected);
    }
}

// The measured size is what the server receives, for attachments around the Base64 line of 57
// bytes, measured from the given size without the file and from the file itself.
TEST_F(SizeLimitTest, MeasuresTheBytesTheServerReceives) {
    for (const size_t bytes :
         {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{56}, size_t{57}, size_t{58}, size_t{114}, size_t{1000}}) {
        SCOPED_TRACE(bytes);
        WriteFile(dir_.Path() / "part.bin", std::string(bytes, '\xfe'));
        PLK_MailRequest typed = Typed(request_);
        const uint64_t given = bytes;
        uint64_t fromSize = 0;
        uint64_t fromFile = 0;
        ASSERT_EQ(PLK_MeasureMessage(&typed, &given, &fromSize, nullptr), 0);
        ASSERT_EQ(PLK_MeasureMessage(&typed, nullptr, &fromFile, nullptr), 0);
        EXPECT_EQ(fromFile, fromSize);
        ScriptedServer server({"220 hi\r\n", "250 hello\r\n", "250 sender ok\r\n", "250 recipient ok\r\n",
                               "354 go ahead\r\n", "250 queued\r\n", "221 bye\r\n"});
        ASSERT_EQ(PLK_SendMail("127.0.0.1", server.Port(), kHelo.c_str(), &request_.Data()), 0);
        EXPECT_EQ(fromSize, WireSize(MessageLines(server.Received())));
    }
}

TEST_F(SizeLimitTest, MeasuringChecksTheRequestAsASendDoes) {
    struct Case {
        std::string label;
        std::function<void(Request&)> change;
        bool withSizes;
        int32_t code;
    };
    const Case cases[] = {
        {"no sender", [](Request& r) { r.from.reset(); }, true, PLK_E_NO_SENDER},
        {"line break in the subject", [](Request& r) { r.subject = "a\r\nBcc: x@y"; }, true, PLK_E_LINE_BREAK_IN_FIELD},
        {"a missing attachment is measured from its given size",
         [](Request& r) { r.attachments = {"/nonexistent/part.000001"}; }, true, 0},
        {"a missing attachment without a size", [](Request& r) { r.attachments = {"/nonexistent/part.000001"}; }, false,
         PLK_E_ATTACHMENT},
        {"a missing body file", [](Request& r) { r.body = "/nonexistent/body.txt"; }, true, PLK_E_FILE_OPEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Request request = request_;
        c.change(request);
        PLK_MailRequest typed = Typed(request);
        const uint64_t given = 10;
        uint64_t size = 0;
        char detail[256] = {};
        PLK_CallResult result{0, detail, sizeof detail};
        EXPECT_EQ(PLK_MeasureMessage(&typed, c.withSizes ? &given : nullptr, &size, &result), c.code) << detail;
        EXPECT_EQ(result.Code, c.code);
        EXPECT_EQ(size > 0, c.code == 0);
    }
}

}  // namespace
}  // namespace postlark::test
