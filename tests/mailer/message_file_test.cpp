// The message file: header lines and their order, MIME layout, Base64 lines, the Date header.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include "library_state.h"
#include "message_file.h"
#include "postlark.h"
#include "tests/mailer/mail_test_support.h"

namespace postlark {
namespace {

using qtxfs::test::ReadFile;
using qtxfs::test::TempDir;
using qtxfs::test::WriteFile;

// Composes message files from a test::Request in a temporary directory and compares the complete
// text, so a header that is added, lost or moved fails a test. The fixture's Compose first checks
// and then replaces the parts that differ from run to run; the error tests read the code and the
// detail kept in the library's state. The contents file name is also library state and outlives a
// request, so TearDown clears it. The later tests cover attachment names and the Date text under
// changed time zones. This constant must equal the default boundary of test::Request.
const std::string kBoundary = "----=_NextPart_000_00BF_01BF610E.1038FD70";

// The body is written with CR LF while the expected texts have bare line feeds, so the comparisons
// also cover the conversion.
class MessageFileTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir_ / "body.txt", "Line one\r\nLine two\r\n"); }
    void TearDown() override { PLK_SetContentsFilenameU(u""); }

    // The composed file with its Date and Message-ID values replaced by "<date>" and "<id>", and
    // its boundary (the request's start, then 24 random hexadecimal digits) by the start alone.
    std::string Compose(test::Request& request, int expected = 0) {
        request.body = (dir_ / "body.txt").string();
        const std::string path = (dir_ / "message").string();
        EXPECT_EQ(ComposeMessage(path, request.Data(), "client.example"), expected);
        if (expected != 0) return {};
        std::string text = ReadFile(path);
        // The form of the ID has to be checked here, because the replacement further down accepts
        // whatever stands on that line.
        EXPECT_TRUE(std::regex_search(text, std::regex("\nMessage-ID: <[0-9]+\\.[0-9a-f]{16}@client\\.example>\n")))
            << text;
        std::smatch random;
        // A plain message has no boundary parameter, so finding none is no error.
        if (std::regex_search(text, random, std::regex("\tboundary=\"" + request.boundary + "(_[0-9a-f]{24})\""))) {
            // Removes the random digits wherever they occur, in the header and in the delimiter
            // lines alike. The match refers into text, so str() copies the digits out before text
            // is assigned.
            text = std::regex_replace(text, std::regex(random[1].str()), "");
        }
        // The line feed between the Date and Message-ID lines belongs to both patterns. With two
        // passes, the first puts it back before the second needs it.
        return std::regex_replace(std::regex_replace(text, std::regex("\nDate: [^\n]*\n"), "\nDate: <date>\n"),
                                  std::regex("\nMessage-ID: [^\n]*\n"), "\nMessage-ID: <id>\n");
    }

    // Creates the file in the fixture's directory and gives its full path, the form a request
    // takes.
    std::string Attachment(const std::string& name, const std::string& bytes) {
        WriteFile(dir_ / name, bytes);
        return (dir_ / name).string();
    }

    TempDir dir_;
};

TEST_F(MessageFileTest, PlainMessageHasAllHeadersInOrderAndNoMime) {
    test::Request r;
    r.to = {"a@x.org", "b@x.org", "c@x.org"};
    r.cc = {"c1@x.org", "c2@x.org"};
    // The expected text has no trace of this address: naming a Bcc recipient in the file would
    // show it to the others.
    r.bcc = {"hidden@x.org"};
    r.tags = {"X-First: 1", "X-Second: two"};
    // This text takes over the From line, while From-Addr keeps the bare address of the request.
    r.extendedFrom = "Sender Name <sender@example.com>";
    r.replyTo = "reply@example.com";
    r.errorsTo = "errors@example.com";
    r.sender = "on-behalf@example.com";
    r.authType = "Cram-MD5";
    EXPECT_EQ(Compose(r),
              "From: Sender Name <sender@example.com>\n"
              "From-Addr: sender@example.com\n"
              "Subject: Greetings\n"
              "Reply-To: reply@example.com\n"
              "Errors-To: errors@example.com\n"
              "Sender: on-behalf@example.com\n"
              "To: a@x.org,b@x.org,c@x.org\n"
              "X-First: 1\n"
              "X-Second: two\n"
              "Cc: c1@x.org,c2@x.org\n"
              "MIME-Version: 1.0\n"
              "X-Mailer: Postlark by Corvalen\n"
              "X-Auth: Cram-MD5\n"
              "Date: <date>\nMessage-ID: <id>\n"
              "\n"
              "Line one\nLine two\n");
}

TEST_F(MessageFileTest, HtmlBodyMakesAMultipartWithOneTextPart) {
    test::Request r;
    // The flag alone, without attachments, is enough to make the message a multipart.
    r.flags = PLK_FLAG_HTML_BODY;
    // The line feed before a delimiter belongs to the delimiter, so the body's own last line feed
    // is followed by an empty line before the closing one.
    EXPECT_EQ(Compose(r),
              "From: sender@example.com\n"
              "From-Addr: sender@example.com\n"
              "Subject: Greetings\n"
              "To: to@example.com\n"
              "MIME-Version: 1.0\n"
              "X-Mailer: Postlark by Corvalen\n"
              "Date: <date>\nMessage-ID: <id>\n"
              "Content-Type: multipart/mixed;\n\tboundary=\"" +
                  kBoundary +
                  "\"\n\n"
                  "This is a multi-part message in MIME format.\n\n"
                  "--" +
                  kBoundary +
                  "\n"
                  "Content-Type: text/html;\n\tcharset=\"iso-8859-1\"\nContent-Transfer-Encoding: 7bit\n\n"
                  "Line one\nLine two\n"
                  "\n--" +
                  kBoundary + "--\n");
}

// Gives the expected text of one part, starting with the line feed that belongs to its delimiter.
// The name is inserted as it stands, so this suits plain names that need no escaping or charset.
std::string AttachmentPart(const std::string& name, const std::string& base64Lines) {
    return "\n--" + kBoundary + "\nContent-Type: application/octet-stream;\n\tname=\"" + name +
           "\"\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment;\n\tfilename=\"" + name + "\"\n\n" +
           base64Lines;
}

TEST_F(MessageFileTest, AttachmentsBecomeBase64LinesOf76Characters) {
    // Replaces the body from SetUp by one without a final line feed; the delimiter must still
    // start on a new line.
    WriteFile(dir_ / "body.txt", "no final line feed");
    test::Request r;
    const std::string b114(114, 'z');
    // The sizes sit at the edges of a line: no bytes give no line, one byte gives "QQ==", 57 bytes
    // give exactly 76 characters, and 114 give two full lines with no empty one after them.
    r.attachments = {Attachment("empty.dat", ""), Attachment("one", "A"), Attachment("sixty.bin", std::string(57, 'x')),
                     Attachment("long.tar.gz", b114)};
    std::string z76;
    // Three bytes "zzz" encode as "enp6", so 19 groups make the 76 characters of a full line.
    for (int i = 0; i < 19; ++i) z76 += "enp6";
    std::string x76;
    for (int i = 0; i < 19; ++i) x76 += "eHh4";
    EXPECT_EQ(Compose(r),
              "From: sender@example.com\nFrom-Addr: sender@example.com\nSubject: Greetings\nTo: to@example.com\n"
              "MIME-Version: 1.0\nX-Mailer: Postlark by Corvalen\nDate: <date>\nMessage-ID: <id>\n"
              "Content-Type: multipart/mixed;\n\tboundary=\"" +
                  kBoundary +
                  "\"\n\n"
                  "This is a multi-part message in MIME format.\n\n"
                  "--" +
                  kBoundary +
                  "\n"
                  "Content-Type: text/plain;\n\tcharset=\"iso-8859-1\"\nContent-Transfer-Encoding: 7bit\n\n"
                  "no final line feed" +
                  AttachmentPart("empty.dat", "") + AttachmentPart("one", "QQ==\n") +
                  AttachmentPart("sixty.bin", x76 + "\n") + AttachmentPart("long.tar.gz", z76 + "\n" + z76 + "\n") +
                  "\n--" + kBoundary + "--\n");
}

// A message without one of its attachments must not go out as a success.
TEST_F(MessageFileTest, AttachmentsThatCannotBeReadFailTheMessage) {
    const std::string unreadable = Attachment("unreadable.bin", "secret");
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    // Root can read the file whatever its mode. The reason is then left empty and the loop skips
    // the case.
    const bool permissionsHold = ::access(unreadable.c_str(), R_OK) != 0;  // not for root
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(dir_ / "missing.bin").string(), "No such file or directory"},
        {dir_.Path().string(), "Is a directory"},
        {(dir_ / "missing" / "x.bin").string(), "No such file or directory"},
        {unreadable, permissionsHold ? "Permission denied" : ""},
    };
    for (const auto& c : cases) {
        if (c.reason.empty()) continue;
        SCOPED_TRACE(c.path);
        test::Request r;
        // The readable file comes first, so the failure comes after one attachment that is in
        // order.
        r.attachments = {Attachment("good.bin", "good"), c.path};
        EXPECT_EQ(CheckAttachment(c.path.c_str()), PLK_E_ATTACHMENT);
        EXPECT_EQ(ErrorDetail(PLK_E_ATTACHMENT), c.path + ": " + c.reason);
        // Without this, the detail left by CheckAttachment would satisfy the check after Compose.
        ClearErrorDetails();
        Compose(r, PLK_E_ATTACHMENT);
        EXPECT_EQ(ErrorDetail(PLK_E_ATTACHMENT), c.path + ": " + c.reason);
    }
    EXPECT_EQ(CheckAttachment((dir_ / "good.bin").string().c_str()), 0);
}

TEST_F(MessageFileTest, ContentsFileNameReplacesTheBodyFile) {
    WriteFile(dir_ / "inhalt-\xc3\xa4.txt", "Replaced body\n");
    // The name reaches the library as UTF-16, while the file was created under its UTF-8 bytes, so
    // the text is found only if the conversion is right.
    const std::u16string name = (dir_ / "inhalt-").u16string() + u"\u00e4.txt";
    PLK_SetContentsFilenameU(name.c_str());
    test::Request r;
    // The replaced text must follow the header's blank line directly, so nothing of body.txt can
    // stand before it.
    EXPECT_TRUE(Compose(r).ends_with("\n\nReplaced body\n"));
}

TEST_F(MessageFileTest, UnopenableFilesGiveTheirCodes) {
    test::Request r;
    r.body = (dir_ / "no-such-body.txt").string();
    const std::string path = (dir_ / "message").string();
    // Called directly because Compose would put the existing body.txt back into the request.
    EXPECT_EQ(ComposeMessage(path, r.Data()), PLK_E_FILE_OPEN);
    EXPECT_EQ(ErrorDetail(PLK_E_FILE_OPEN), r.body);

    // A missing contents file is reported under the body file's name.
    r.body = (dir_ / "body.txt").string();
    PLK_SetContentsFilenameU((dir_ / "no-such-contents.txt").u16string().c_str());
    EXPECT_EQ(ComposeMessage(path, r.Data()), PLK_E_FILE_OPEN);
    EXPECT_EQ(ErrorDetail(PLK_E_FILE_OPEN), r.body);

    // The missing contents file is still set here, so the result also shows that a message file
    // that cannot be created is reported ahead of it.
    const std::string unwritable = (dir_ / "no-such-dir" / "sndm1").string();
    EXPECT_EQ(ComposeMessage(unwritable, r.Data()), PLK_E_FILE_CREATE);
    EXPECT_EQ(ErrorDetail(PLK_E_FILE_CREATE), unwritable);

    // A body that is a directory cannot be opened as a file.
    r.body = dir_.Path().string();
    // If the missing contents file stayed set, it would give the same code and detail, and the
    // directory would not be tested.
    PLK_SetContentsFilenameU(u"");
    EXPECT_EQ(ComposeMessage(path, r.Data()), PLK_E_FILE_OPEN);
    EXPECT_EQ(ErrorDetail(PLK_E_FILE_OPEN), r.body);
}

TEST_F(MessageFileTest, FullDiskIsAFailureNotACutMessage) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    test::Request r;
    r.body = (dir_ / "body.txt").string();
    // /dev/full can be opened but refuses writes for lack of space. A megabyte of attachment makes
    // the output far larger than a usual stream buffer, so writes already fail while the message
    // is being composed.
    r.attachments = {Attachment("big.bin", std::string(1 << 20, 'b'))};
    EXPECT_EQ(ComposeMessage("/dev/full", r.Data()), PLK_E_FILE_CREATE);
    EXPECT_EQ(ErrorDetail(PLK_E_FILE_CREATE), "/dev/full");
}

// Only '/' separates directories: a backslash or a colon is part of the name, and no part of
// the name is cut.
TEST(AttachmentName, IsTheWholeLastComponent) {
    // The names are taken from the text alone; no files are created for them. The last one has 601
    // characters, more than common file systems allow, and must still come back whole.
    const std::pair<std::string, std::string> cases[] = {
        {"file.bin", "file.bin"},
        {"/var/data/split.000001.7z", "split.000001.7z"},
        {"C:\\Data\\sub\\part.zip", "C:\\Data\\sub\\part.zip"},
        {"C:part.zip", "C:part.zip"},
        {"mixed/dirs\\name", "dirs\\name"},
        {"a\\b.bin", "a\\b.bin"},
        {"dir/" + std::string(300, 'n') + "." + std::string(300, 'e'),
         std::string(300, 'n') + "." + std::string(300, 'e')},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(AttachmentName(path), name) << path;
}

// Sets TZ for the life of the object and restores it afterwards. The variable belongs to the whole
// process, so tzset follows each change to make the C library take it up.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        // The value is copied because the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set, so the destructor removes the variable again; an empty TZ would
    // not mean the same as an unset one.
    std::optional<std::string> previous_;
};

TEST(FormatDate, WritesEnglishNamesAndTheZoneOffset) {
    const std::time_t moment = 1173100089;  // 2007-03-05 13:08:09 UTC
    // POSIX zone strings count hours west of UTC, so "CET-1" is +0100 and "NST3:30" is -0330. With
    // +1245, 13:08 becomes 25:53, which is 01:53 on Tuesday. In the last case summer time starts
    // on the first Sunday of March, the 4th in 2007, so the moment falls one day inside it.
    const std::pair<const char*, const char*> cases[] = {
        {"CET-1", "Mon, 05 Mar 2007 14:08:09 +0100"},
        {"UTC0", "Mon, 05 Mar 2007 13:08:09 -0000"},
        {"IST-5:30", "Mon, 05 Mar 2007 18:38:09 +0530"},
        {"NST3:30", "Mon, 05 Mar 2007 09:38:09 -0330"},
        {"HST10", "Mon, 05 Mar 2007 03:08:09 -1000"},
        {"XMT-0:30", "Mon, 05 Mar 2007 13:38:09 +0030"},
        {"CHAST-12:45", "Tue, 06 Mar 2007 01:53:09 +1245"},
        {"CET-1CEST,M3.1.0,M10.5.0", "Mon, 05 Mar 2007 15:08:09 +0200"},  // daylight saving counts
    };
    for (const auto& [tz, text] : cases) {
        // Lives for one pass, so the earlier zone is back before the next is set.
        TimeZone zone(tz);
        EXPECT_EQ(FormatDate(moment), text) << tz;
    }
}

}  // namespace
}  // namespace postlark
