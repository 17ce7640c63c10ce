// The MIME boundary: fresh for every message, within the 70 characters allowed, and drawn again
// when the text it separates (headers, body, part headers) happens to contain it.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "library_state.h"
#include "message_file.h"
#include "mime_boundary.h"
#include "postlark.h"
#include "tests/mailer/mail_test_support.h"

namespace postlark {
namespace {

using qtxfs::test::ReadFile;
using qtxfs::test::TempDir;
using qtxfs::test::WriteFile;

TEST(BoundaryWatch, FindsTheDelimiterAcrossThePiecesItIsFedIn) {
    const struct {
        std::vector<std::string> pieces;
        bool seen;
    } cases[] = {
        {{"text\n--B_1\n"}, true},
        {{"text\n-", "-B", "_1", "\n"}, true},
        {{"--", "B_1"}, true},
        {{"x--B_", "", "1"}, true},
        {{"--B_", "x1"}, false},
        {{"-B_1", "B_1--"}, false},  // "--B_1" only with the dash of another piece in between
        {{"B_1"}, false},            // the bare boundary is no delimiter
        {{"- -B_1"}, false},
    };
    for (const auto& c : cases) {
        BoundaryWatch watch("B_1");
        std::string fed;
        for (const auto& piece : c.pieces) {
            watch.Feed(piece);
            fed += piece + "|";
        }
        EXPECT_EQ(watch.Seen(), c.seen) << fed;
    }
}

TEST(MakeBoundary, KeepsTheRandomPartWithinTheSeventyCharacters) {
    const std::string random(24, 'f');
    const struct {
        std::string start;
        std::string boundary;
    } cases[] = {
        {"", "=_Postlark_" + random},
        {"----=_NextPart_000_00BF_01BF610E.1038FD70", "----=_NextPart_000_00BF_01BF610E.1038FD70_" + random},
        {std::string(45, 's'), std::string(45, 's') + "_" + random},
        {std::string(200, 's'), std::string(45, 's') + "_" + random},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeBoundary(c.start, random), c.boundary) << c.start;
        EXPECT_LE(MakeBoundary(c.start, random).size(), 70u);
    }
    const auto drawn = SystemBoundaryRandom();
    ASSERT_TRUE(drawn.has_value());
    EXPECT_TRUE(std::regex_match(*drawn, std::regex("[0-9a-f]{24}"))) << *drawn;
    EXPECT_NE(SystemBoundaryRandom(), drawn);
}

// Draws "aaaa", then "bbbb", ... and counts the draws; a source that fails from the given draw on.
struct ScriptedRandom {
    int draws = 0;
    int failFrom = 1000;
    BoundaryRandom Source() {
        return [this]() -> std::optional<std::string> {
            if (draws >= failFrom) return std::nullopt;
            return std::string(4, static_cast<char>('a' + draws++));
        };
    }
};

class BoundaryCompositionTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir_ / "part.bin", "attached"); }

    // The boundary the composed message declares, or the code when composing failed.
    std::string ComposedBoundary(test::Request& request, ScriptedRandom& random, int expected = 0) {
        WriteFile(dir_ / "body.txt", body_);
        request.body = (dir_ / "body.txt").string();
        const std::string path = (dir_ / "message").string();
        EXPECT_EQ(ComposeMessage(path, request.Data(), "client.example", random.Source()), expected);
        std::smatch match;
        const std::string text = ReadFile(path);
        if (!std::regex_search(text, match, std::regex("\tboundary=\"([^\"]*)\""))) return "(none)";
        return match[1];
    }

    TempDir dir_;
    std::string body_ = "Hello.\n";
};

TEST_F(BoundaryCompositionTest, ABoundaryTheMessageHoldsIsDrawnAgain) {
    const std::string first = "=_Postlark_aaaa";
    const std::string second = "=_Postlark_bbbb";
    const struct {
        const char* name;
        std::function<void(test::Request&, std::string&)> place;
        std::string boundary;
    } cases[] = {
        {"nowhere", [](test::Request&, std::string&) {}, first},
        {"a body line", [&](test::Request&, std::string& body) { body = "x\n--" + first + "--\nContent-Type: y\n"; },
         second},
        {"inside a body line", [&](test::Request&, std::string& body) { body = "see --" + first + " here\n"; }, second},
        {"across the body's pieces",  // read in pieces of 2046 bytes
         [&](test::Request&, std::string& body) {
             body.clear();
             for (int i = 0; i < 20; ++i) body += std::string(99, 'x') + "\n";
             body += std::string(40, 'y') + "--" + first + "\n";
         },
         second},
        {"the subject", [&](test::Request& r, std::string&) { r.subject = "--" + first; }, second},
        {"a tag", [&](test::Request& r, std::string&) { r.tags = {"X-Tag: --" + first}; }, second},
        {"an attachment name",
         [&](test::Request& r, std::string&) {
             WriteFile(dir_ / ("--" + first), "named");
             r.attachments.push_back((dir_ / ("--" + first)).string());
         },
         second},
        {"the body, and the second draw in an attachment name",
         [&](test::Request& r, std::string& body) {
             body = "--" + first + "\n";
             WriteFile(dir_ / ("--" + second), "named");
             r.attachments.push_back((dir_ / ("--" + second)).string());
         },
         "=_Postlark_cccc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Request request;
        request.boundary = "";  // the library's own start
        request.attachments = {(dir_ / "part.bin").string()};
        body_ = "Hello.\n";
        c.place(request, body_);
        ScriptedRandom random;
        EXPECT_EQ(ComposedBoundary(request, random), c.boundary);
    }
}

TEST_F(BoundaryCompositionTest, NoBoundaryToBeHadIsAFailureNotABrokenMessage) {
    test::Request request;
    request.boundary = "";
    request.attachments = {(dir_ / "part.bin").string()};
    body_ = "--=_Postlark_aaaa\n--=_Postlark_bbbb\n--=_Postlark_cccc\n--=_Postlark_dddd\n";
    ScriptedRandom random;
    ComposedBoundary(request, random, PLK_E_FILE_CREATE);
    EXPECT_EQ(ErrorDetail(PLK_E_FILE_CREATE), "every MIME boundary drawn occurs in the message");

    ScriptedRandom failing;
    failing.failFrom = 0;
    ComposedBoundary(request, failing, PLK_E_FILE_CREATE);
    EXPECT_EQ(ErrorDetail(PLK_E_FILE_CREATE), "the system's random source failed");

    // A message of one part needs no boundary, and draws none.
    request.attachments.clear();
    ScriptedRandom unused;
    unused.failFrom = 0;
    EXPECT_EQ(ComposedBoundary(request, unused), "(none)");
}

}  // namespace
}  // namespace postlark
