// Header fields that cannot be steered by their values, MIME parameters, the body's line ends
// and quoted-printable, and the domains the library names itself by.
#include <gtest/gtest.h>

#include <algorithm>

#include "body_text.h"
#include "command_line.h"
#include "header_field.h"
#include "host_domain.h"
#include "mime_parameter.h"

namespace postlark {
namespace {

// Feeds awkward values to the builders of header fields, MIME parameters and body text and
// compares the results, mostly byte for byte. Header output uses bare line feeds, so SplitLines
// cuts a field at them and records a failure when the last line is unterminated; ExpectOneField
// then judges the pieces. Unfolded undoes folding so that a folded field can be compared with its
// value. The body converters get their text through Feed and must be closed with Finish before the
// output is complete. The last test checks host names, the HELO default and message IDs together.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // Here start is one past the last line feed, so it equals the size only when nothing follows
    // that feed. An empty text passes too, which is why ExpectOneField checks for an empty list
    // itself.
    EXPECT_EQ(start, text.size()) << "the field must end with a line feed";
    return lines;
}

// One field: a first line with the name, then continuation lines that start with white space
// and hold more than white space, none beyond the limit.
void ExpectOneField(const std::optional<std::string>& field, const std::string& name) {
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its next
    // value.
    ASSERT_TRUE(field.has_value()) << name;
    const auto lines = SplitLines(*field);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind(name + ":", 0), 0u) << lines[0].substr(0, 80);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), kLineLimit) << "line " << i;
        if (i == 0) continue;
        // An empty line would end the header block, and the rest of the value would be read as the
        // body.
        ASSERT_FALSE(lines[i].empty()) << "line " << i;
        EXPECT_TRUE(lines[i][0] == ' ' || lines[i][0] == '\t') << "line " << i;
        EXPECT_NE(lines[i].find_first_not_of(" \t"), std::string::npos) << "line " << i;
    }
}

// Removes the line feeds but keeps the blank that starts a continuation line, since that blank is
// part of the value itself.
std::string Unfolded(const std::string& field) {
    std::string out;
    for (const char c : field) {
        if (c != '\n') out += c;
    }
    return out;
}

TEST(HeaderField, HostileValuesStayOneField) {
    const std::string injected = "Reply-To: attacker@evil.example";
    // "Subject: " takes nine characters, so even 997 makes an unfolded line of 1006, past the 998
    // limit.
    for (const size_t length : {997u, 998u, 1013u, 1021u, 1022u, 1023u, 4000u}) {
        // The second value has no blank before the injected field; the third has one, just where
        // folding may break the line. If the blank were lost there, "Reply-To:" would start a line
        // and become a field of its own.
        const std::string values[] = {
            std::string(length, 'A'),
            std::string(length, 'A') + injected,
            std::string(length, 'A') + " " + injected,
            std::string(length / 2, 'a') + " " + std::string(length / 2, 'b'),
            std::string(length, ' ') + "x",
            // A name that needs encoding before an address too long for a line of its own.
            "\xc3\xa9 <" + std::string(length, 'a') + "@example.org>",
            "\xc3\xa9<" + std::string(length, 'a') + ">",
        };
        for (const auto& value : values) {
            // Shows up to 60 characters from 20 before the end of the filler, which is where the
            // injected text begins.
            SCOPED_TRACE(std::to_string(length) + ": " + value.substr(length > 20 ? length - 20 : 0, 60));
            ExpectOneField(HeaderField("Subject", value), "Subject");
            for (const char* name : {"From", "Reply-To", "Errors-To", "Sender"}) {
                ExpectOneField(AddressHeaderField(name, value), name);
            }
            ExpectOneField(TagField("X-Tag: " + value), "X-Tag");
        }
    }
}

TEST(HeaderField, AnAddressTooLongForALineTurnsTheWholeValueIntoEncodedWords) {
    // The address has 1014 characters and no blank to fold at, so it cannot stand readable on any
    // line.
    const std::string address = "<" + std::string(1000, 'a') + "@example.org>";
    const auto field = AddressHeaderField("From", "\xc3\xa9 " + address);
    ASSERT_TRUE(field.has_value());
    // The bytes C3 A9 20 fill one Base64 group, "w6kg", so the blank after the name is inside the
    // word too.
    EXPECT_EQ(field->rfind("From: =?UTF-8?B?w6kg", 0), 0u) << field->substr(0, 80);  // "é " starts the first word
    EXPECT_EQ(field->find('<'), std::string::npos);
    // One that fits stays readable.
    EXPECT_EQ(AddressHeaderField("From", "\xc3\xa9 <" + std::string(900, 'a') + ">"),
              "From: =?UTF-8?B?w6k=?=\n <" + std::string(900, 'a') + ">\n");
}

TEST(HeaderField, ANameThatLeavesNoRoomForAWordIsRefusedNotCut) {
    // The name and ": " take 992 characters, which leaves six, while "=?UTF-8?B?" alone needs ten.
    // With a name of 900 the complete word of 16 characters fits.
    EXPECT_EQ(HeaderField(std::string(990, 'X'), "\xc3\xa9"), std::nullopt);
    EXPECT_EQ(TagField(std::string(990, 'X') + ": \xc3\xa9"), std::nullopt);
    ExpectOneField(HeaderField(std::string(900, 'X'), "\xc3\xa9"), std::string(900, 'X'));
}

TEST(HeaderField, ShortAsciiStaysAsWrittenAndLongTextFoldsAtBlanks) {
    EXPECT_EQ(HeaderField("Subject", "Part 7 of 9"), "Subject: Part 7 of 9\n");
    EXPECT_EQ(TagField("X-Split-Part:7"), "X-Split-Part:7\n");
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
    // A refused field becomes an empty string here, which ExpectOneField reports as a failure.
    const std::string field = HeaderField("Subject", words).value_or("");
    ExpectOneField(field, "Subject");
    EXPECT_GT(SplitLines(field).size(), 1u);
    for (const auto& line : SplitLines(field)) EXPECT_LE(line.size(), kFoldWidth);
    EXPECT_EQ(Unfolded(field), "Subject: " + words);  // folding only adds line ends
}

TEST(HeaderField, HighBytesBecomeEncodedWordsInTheirCharset) {
    // The literal is split because a hex escape takes in every hex digit after it, so "\x9fe"
    // would be read as one escape.
    EXPECT_EQ(HeaderField("Subject",
                          "Gr\xc3\xb6\xc3\x9f"
                          "e"),
              "Subject: =?UTF-8?B?R3LDtsOfZQ==?=\n");
    // The bytes F6 DF are not valid UTF-8, so the text is labelled ISO-8859-1 and its bytes are
    // encoded unchanged.
    EXPECT_EQ(HeaderField("Subject",
                          "Gr\xf6\xdf"
                          "e"),
              "Subject: =?ISO-8859-1?B?R3L232U=?=\n");
    EXPECT_EQ(AddressHeaderField("From", "J\xc3\xb6rg <j@x.de>"), "From: =?UTF-8?B?SsO2cmc=?= <j@x.de>\n");
    // A word never parts a UTF-8 sequence, so each decodes on its own.
    std::string cjk;
    // Forty characters make 120 bytes, split as 45, 45 and 30. A full word has 60 Base64
    // characters and 12 of framing, 72 in all, within the 75 an encoded word may have.
    for (int i = 0; i < 40; ++i) cjk += "\xe5\xa4\xa7";
    const std::string words = EncodedWords(cjk);
    size_t count = 0;
    for (size_t at = 0; (at = words.find("=?UTF-8?B?", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 3u);  // 45 bytes, 15 characters of three bytes, per word
}

TEST(MimeParameter, QuotesEscapesAndEncodesBeyondAscii) {
    // The result starts with its own line feed and tab; the semicolon that must come before it is
    // left to the caller.
    EXPECT_EQ(MimeParameter("filename", "plain name.bin"), "\n\tfilename=\"plain name.bin\"");
    // With the quote and the backslash escaped, "; name=x.txt" stays inside the quoted string and
    // does not start a second parameter.
    EXPECT_EQ(MimeParameter("filename", "we\"ird\\; name=x.txt"), "\n\tfilename=\"we\\\"ird\\\\; name=x.txt\"");
    EXPECT_EQ(MimeParameter("name", "\xe6\x97\xa5.txt"), "\n\tname*=utf-8''%E6%97%A5.txt");
    EXPECT_EQ(MimeParameter("name", "caf\xe9"), "\n\tname*=iso-8859-1''caf%E9");
    // A C3 byte followed by another C3 is not UTF-8, hence iso-8859-1. Each byte grows to three
    // characters, so the value is split into numbered sections, and the charset stands in the
    // first one only.
    const std::string continued = MimeParameter("name", std::string(40, '\xc3') + "x");
    EXPECT_EQ(continued.rfind("\n\tname*0*=iso-8859-1''%C3", 0), 0u) << continued;
    EXPECT_NE(continued.find(";\n\tname*1*=%C3"), std::string::npos) << continued;
    // Quotes and backslashes double when escaped: a name of them must still fit a line.
    for (const char c : {'"', '\\'}) {
        // Escaping turns 600 characters into 1200, more than one line may hold, so the value has
        // to be spread over several.
        const std::string field = MimeParameter("name", std::string(600, c));
        size_t longest = 0;
        for (size_t at = 0, end; at < field.size(); at = end + 1) {
            end = field.find('\n', at);
            // The last line has no line feed; taking the size as its end lets it be measured and
            // then stops the loop.
            if (end == std::string::npos) end = field.size();
            longest = std::max(longest, end - at);
        }
        EXPECT_LE(longest, 998u) << c;
    }
}

struct TextCase {
    std::string in;
    std::string out;
};

TEST(BodyText, EveryLineEndBecomesOneLineFeed) {
    // In the last case CR, CR LF and LF are three line ends. In "x\r.\r\n" the lone CR leaves the
    // dot on a line of its own, the form that ends an SMTP message unless the dot is doubled.
    const TextCase cases[] = {
        {"a\r\nb\r\n", "a\nb\n"}, {"a\rb\r", "a\nb\n"},   {"a\nb", "a\nb"},
        {"x\r.\r\n", "x\n.\n"},   {"\r\r\n\n", "\n\n\n"},
    };
    for (const auto& c : cases) {
        // Fed byte by byte as well, so a CR at the end of a piece is handled too.
        for (const bool bytewise : {false, true}) {
            LineEndNormalizer normalizer;
            std::string out;
            if (bytewise) {
                // This splits each CR LF over two calls, so the normalizer has to remember the CR
                // to give one line feed, not two.
                for (const char ch : c.in) normalizer.Feed(std::string_view(&ch, 1), out);
            } else {
                normalizer.Feed(c.in, out);
            }
            normalizer.Finish(out);
            EXPECT_EQ(out, c.out) << (bytewise ? "bytewise " : "") << c.in;
        }
    }
}

TEST(BodyText, QuotedPrintableKeepsLinesShortAndBlanksSafe) {
    // Encoded lines hold at most 76 characters: 75 and the "=" of a soft break. After 74
    // characters "=FF" would reach 77, so the escape moves whole to the next line. A blank is
    // encoded only at the end of a line or of the text, where it could be stripped in transit.
    const TextCase cases[] = {
        {"a=b\n", "a=3Db\n"},
        {"end blank \nend tab\t\n", "end blank=20\nend tab=09\n"},
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         "Gr=C3=B6=C3=9Fe"},
        {std::string(80, 'x') + "\n", std::string(75, 'x') + "=\n" + std::string(5, 'x') + "\n"},
        {std::string(74, 'x') + "\xff", std::string(74, 'x') + "=\n=FF"},
        {"trailing blank ", "trailing blank=20"},
    };
    for (const auto& c : cases) {
        QuotedPrintableEncoder encoder;
        std::string out;
        encoder.Feed(c.in, out);
        encoder.Finish(out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(BodyText, ProfileAsksForEncodingOnlyWhereNeeded) {
    // The limit counts a line without its line feed: 998 passes, 999 does not. Plain ASCII is
    // labelled iso-8859-1, and a control character such as the bell needs encoding although it is
    // ASCII.
    const struct {
        std::string text;
        bool encode;
        const char* charset;
    } cases[] = {
        {"short ascii\n", false, "iso-8859-1"},
        {std::string(998, 'x') + "\n", false, "iso-8859-1"},
        {std::string(999, 'x') + "\n", true, "iso-8859-1"},
        {"\xe5\xa4\xa7\n", true, "utf-8"},
        {"caf\xe9\n", true, "iso-8859-1"},
        {"bell\x07\n", true, "iso-8859-1"},
    };
    for (const auto& c : cases) {
        BodyProfile profile;
        profile.Feed(c.text);
        EXPECT_EQ(profile.NeedsEncoding(), c.encode) << c.text.substr(0, 20);
        EXPECT_STREQ(profile.Charset(), c.charset) << c.text.substr(0, 20);
    }
}

TEST(HostDomain, ValidDomainsAndTheHeloDefault) {
    for (const char* good : {"localhost", "QTXCOMM", "mail.example.org", "a-b.c0"})
        EXPECT_TRUE(IsValidDomain(good)) << good;
    // These break the label rules: no empty label, no hyphen at either end, and nothing but
    // letters, digits and hyphens between the dots.
    for (const char* bad : {"", "/usr/bin/postlark", "-a.b", "a..b", "a.b-", "a b", "x_y.org"}) {
        EXPECT_FALSE(IsValidDomain(bad)) << bad;
    }
    EXPECT_TRUE(IsValidDomain(LocalHostDomain()));
    for (const char* program : {"/usr/bin/postlark", "./postlark"}) {
        // Nine arguments count the program name but not the closing null. A program path is no
        // valid domain, so the HELO name must come from the host.
        const char* args[] = {program, "-b", "b", "-s", "s", "-f", "a@b.cc", "-r", "c@d.ee", nullptr};
        MailRequest request;
        ASSERT_EQ(ParseArguments(9, args, request), 0);
        EXPECT_EQ(request.heloDomain, LocalHostDomain()) << program;
    }
    // Equal time and domain must still give different IDs, so messages made in the same second
    // stay distinct.
    EXPECT_NE(MakeMessageId(1, "client.example"), MakeMessageId(1, "client.example"));
    EXPECT_TRUE(MakeMessageId(1, "not a domain").ends_with("@" + LocalHostDomain() + ">"));
}

}  // namespace
}  // namespace postlark
