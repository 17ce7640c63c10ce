// Finding the numbered series of one sub-file: from the split's digest file beside it, or from
// the folder, where gaps, stray numbers and sizes no single split writes are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/merge/sub_file_series.h"
#include "engine/split/sub_file_plan.h"
#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

// Creates folders of numbered sub-files, searches for the series of one member, and checks the
// result, the members in order and the error text. A table holds the cases: a row lists the files
// to create, and small helpers generate the longer lists and the digest files. Separate tests look
// at the fields of the series itself: the digest file that was read, missing numbers kept as
// ranges, strays, and what a cancelled search leaves. For sub-files the content matters by its
// length alone, and a special content asks for a folder.
constexpr const char* kFolder = "<folder>";  // content that makes a folder instead of a file
// The front of a digest line, including the two spaces before the name. All lines share it, so the
// cases depend on the names and their order.
constexpr const char* kDigest = "da39a3ee5e6b4b0d3255bfef95601890afd80709  ";

struct SeriesCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::string member;
    SeriesResult result;
    // Left empty in a row whose result is not Found, this means unchecked, not that no members are
    // expected.
    std::vector<std::string> members;  // names, in the order found
    std::vector<std::string> inError;  // parts of the error text; "[NAME]" is the path in the folder
};

// Writes one line per name in the given order, which matters because the members found must follow
// it.
std::string Digests(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += kDigest + name + "\n";
    return text;
}

// Numbers run from 1 to count without a gap, and all parts have the same content and so the same
// size.
std::vector<std::pair<std::string, std::string>> Parts(int count, const std::string& content) {
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 1; i <= count; ++i) parts.push_back({"data." + ToUtf8(SubFileNumberText(i)), content});
    return parts;
}

// Appends the lists in argument order. A bare braced list gives the template no type to deduce, so
// the rows spell out the vector type for files listed by hand.
template <typename... Lists>
std::vector<std::pair<std::string, std::string>> Join(Lists... lists) {
    std::vector<std::pair<std::string, std::string>> all;
    (all.insert(all.end(), lists.begin(), lists.end()), ...);
    return all;
}

// With only odd numbers present, each even number between them is a gap of its own: 41 gives 21
// files and 20 gaps, of which the message names 8 and counts the other 12.
std::vector<std::pair<std::string, std::string>> OddParts(int highest) {
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 1; i <= highest; i += 2) parts.push_back({"data." + ToUtf8(SubFileNumberText(i)), "x"});
    return parts;
}

// Gaps are counted by number and shown as ranges: 1, 2, 5, 9 lack 3 to 4 and 6 to 8, five in all.
// Without a digest file, the parts before the last must be as large as the first, and the last may
// be smaller but not larger; in the row with two splits the final part of 1 byte is therefore not
// named. Strays are listed by number, so the one with 12 digits comes before the one with 22,
// although text order would reverse them.
const SeriesCase kCases[] = {
    {"number order, other names and folders left out",
     {{"data.000003", "x"},
      {"data.000001", "x"},
      {"data.000002", "x"},
      {"data.00004", "x"},
      {"data.0000004", "x"},
      {"data.000001.bak", "x"},
      {"other.000004", "x"},
      {"data.000004", kFolder}},
     "data.000002",
     SeriesResult::Found,
     {"data.000001", "data.000002", "data.000003"},
     {}},
    {"a lone sub-file", {{"data.000001", "x"}}, "data.000001", SeriesResult::Found, {"data.000001"}, {}},
    {"one missing number",
     {{"data.000001", "x"}, {"data.000003", "x"}},
     "data.000001",
     SeriesResult::Refused,
     {"data.000001", "data.000003"},
     {"The series has gaps; 1 sub-file number is missing: 000002."}},
    {"gaps as ranges",
     {{"data.000001", "x"}, {"data.000002", "x"}, {"data.000005", "x"}, {"data.000009", "x"}},
     "data.000009",
     SeriesResult::Refused,
     {"data.000001", "data.000002", "data.000005", "data.000009"},
     {"5 sub-file numbers are missing: 000003 to 000004, 000006 to 000008."}},
    {"many gaps: the first few ranges and a count",
     OddParts(41),
     "data.000001",
     SeriesResult::Refused,
     {},
     {"20 sub-file numbers are missing: 000002, 000004, 000006, 000008, 000010, 000012, 000014, 000016 and 12 "
      "more ranges."}},
    {"a stray huge number is named, not taken for a gap",
     {{"data.000001", "x"}, {"data.000002", "x"}, {"data.100000000000000000", "x"}},
     "data.000001",
     SeriesResult::Refused,
     {"data.000001", "data.000002"},
     {"[data.100000000000000000] is numbered far above the series' 2 sub-files; move it away"}},
    {"seven or more digits are numbers too, and past eighteen strays as well",
     {{"data.000001", "x"}, {"data.1234567890123456789012", "x"}, {"data.999999999999", "x"}},
     "data.000001",
     SeriesResult::Refused,
     {"data.000001"},
     {"[data.999999999999], [data.1234567890123456789012] are numbered far above the series' 1 sub-file; move "
      "them away"}},
    {"a lone number far from 1",
     {{"data.999999", "x"}},
     "data.999999",
     SeriesResult::Refused,
     {},
     {"[data.999999] is numbered far above 000001, where a series starts; move it away"}},
    {"a second split's parts over a longer first one",
     Join(Parts(3, "aaaa"),
          std::vector<std::pair<std::string, std::string>>{
              {"data.000004", "aa"}, {"data.000005", "bbb"}, {"data.000006", "bbb"}, {"data.000007", "b"}}),
     "data.000001",
     SeriesResult::Refused,
     {},
     {"as large as the first ([data.000001], 4 bytes)",
      "but [data.000004] has 2 bytes, [data.000005] has 3 bytes, "
      "[data.000006] has 3 bytes. Merge with the split's digest file"}},
    {"a last part larger than the others",
     Join(Parts(2, "aa"), std::vector<std::pair<std::string, std::string>>{{"data.000003", "aaa"}}),
     "data.000003",
     SeriesResult::Refused,
     {},
     {"but [data.000003] has 3 bytes."}},
    {"a smaller last part",
     Join(Parts(2, "aaa"), std::vector<std::pair<std::string, std::string>>{{"data.000003", ""}}),
     "data.000003",
     SeriesResult::Found,
     {"data.000001", "data.000002", "data.000003"},
     {}},
    {"the digest file beside wins over leftovers and sets the order",
     Join(Parts(3, "aaaa"),
          std::vector<std::pair<std::string, std::string>>{
              {"data.000004", "bb"},
              {"data.000007", "b"},
              {"data.sha1", Digests({"../data", "data.000002", "data.000001", "data.000003"})}}),
     "data.000003",
     SeriesResult::Found,
     {"data.000002", "data.000001", "data.000003"},
     {}},
    {"a digest file beside that lists none of the series",
     Join(Parts(2, "x"), std::vector<std::pair<std::string, std::string>>{{"data.sha1", Digests({"other.000001"})}}),
     "data.000001",
     SeriesResult::Refused,
     {},
     {"The digest file [data.sha1] lists no sub-file named data.NNNNNN."}},
    {"a digest file beside that is not one",
     Join(Parts(2, "x"), std::vector<std::pair<std::string, std::string>>{{"data.sha1", "not a digest line\n"}}),
     "data.000001",
     SeriesResult::Unreadable,
     {},
     {"data.sha1"}},
    {"a name without a sub-file number",
     Join(Parts(2, "x"), std::vector<std::pair<std::string, std::string>>{{"data.sha2", "x"}}),
     "data.sha2",
     SeriesResult::NotASubFile,
     {},
     {"The file [data.sha2] is not a numbered sub-file."}},
};

// Turns "[data.000001]" into the bracket, the folder with a trailing slash, and the name; joining
// with an empty name supplies the slash. The search resumes one place after each bracket, or it
// would find the same one again without end.
std::string ErrorPart(std::string text, const std::filesystem::path& dir) {
    // "[NAME]" stands for the path of NAME in the test's folder.
    for (std::size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1))
        text.insert(at + 1, (dir / "").string());
    return text;
}

TEST(SubFileSeries, Cases) {
    for (const SeriesCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, or files of an earlier row would be taken for members or
        // strays of this one.
        TempDir dir;
        for (const auto& [name, content] : c.files) {
            if (content == kFolder)
                std::filesystem::create_directory(dir / name);
            else
                WriteFile(dir / name, content);
        }
        SubFileSeries series;
        std::u16string error;
        EXPECT_EQ(FindSubFileSeries(U(dir / c.member), series, error), c.result);
        // The refused rows with an empty list skip this comparison; a Found row is compared in any
        // case, so a forgotten list fails there.
        if (!c.members.empty() || c.result == SeriesResult::Found) {
            std::vector<std::u16string> expected;
            for (const auto& name : c.members) expected.push_back(U(dir / name));
            EXPECT_EQ(series.members, expected);
        }
        if (c.result == SeriesResult::Found) {
            EXPECT_EQ(error, u"");
        }
        // Each part is looked for on its own, so a row can leave out the wording between them.
        for (const auto& part : c.inError)
            EXPECT_NE(ToUtf8(error).find(ErrorPart(part, dir.Path())), std::string::npos) << ToUtf8(error);
    }
}

TEST(SubFileSeries, DigestFileBesideIsReadIntoTheSeries) {
    TempDir dir;
    for (const auto& [name, content] : Parts(2, "x")) WriteFile(dir / name, content);
    WriteFile(dir / "data.sha1", Digests({"../data", "data.000001", "data.000002"}));
    SubFileSeries series;
    std::u16string error;
    ASSERT_EQ(FindSubFileSeries(U(dir / "data.000001"), series, error), SeriesResult::Found) << ToUtf8(error);
    EXPECT_EQ(series.digestFilePath, U(dir / "data.sha1"));
    // The line for "../data" is kept among the digests although it is not a member: three lines
    // for two sub-files.
    EXPECT_EQ(series.digests.lines.size(), 3u);

    std::filesystem::remove(dir / "data.sha1");
    // The same series object is passed in again, so the search must also clear the digest path
    // left by the first call.
    ASSERT_EQ(FindSubFileSeries(U(dir / "data.000001"), series, error), SeriesResult::Found) << ToUtf8(error);
    EXPECT_EQ(series.digestFilePath, u"");
}

// Gaps and strays are kept as ranges and names: a gap of 10^17 costs no more than one of 1.
TEST(SubFileSeries, MissingNumbersAreRangesWithACount) {
    TempDir dir;
    WriteFile(dir / "data.000001", "x");
    // 500 is still near enough to count as a member behind a gap, while the number in the next
    // file is treated as a stray.
    WriteFile(dir / "data.000500", "x");
    WriteFile(dir / "data.100000000000000000", "x");
    SubFileSeries series;
    std::u16string error;
    ASSERT_EQ(FindSubFileSeries(U(dir / "data.000001"), series, error), SeriesResult::Refused);
    // Both ends of a range belong to it: 2 to 499 are 499 - 2 + 1 = 498 numbers. The stray adds
    // nothing to them, or the count would be near 10^17.
    EXPECT_EQ(series.missing, (std::vector<NumberRange>{{2, 499}}));
    EXPECT_EQ(series.missingCount, 498u);
    EXPECT_EQ(series.strays, std::vector<std::u16string>{U(dir / "data.100000000000000000")});
}

TEST(SubFileSeries, ACancelledSearchStops) {
    TempDir dir;
    for (const auto& [name, content] : Parts(600, "x")) WriteFile(dir / name, content);
    RunControl control;
    // Cancelled before the search begins, so the outcome does not depend on timing.
    control.Cancel();
    SubFileSeries series;
    std::u16string error;
    EXPECT_EQ(FindSubFileSeries(U(dir / "data.000001"), series, error, &control), SeriesResult::Cancelled);
    // The folder holds 600 valid parts, so an empty list shows that the search gave up without
    // handing over a partial series.
    EXPECT_TRUE(series.members.empty());
}

}  // namespace
}  // namespace qtxfs::test
