// qtxfs merge --series: the split's digest file beside the parts decides what is joined; without
// it the folder's numbered files must look like one split's parts, or nothing is written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

struct SeriesCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::vector<std::string> listed;                         // parts data.sha1 lists; none: no data.sha1
    int exitCode;
    std::string output;                // what OUT holds afterwards; empty: not written
    std::vector<std::string> inError;  // "@" stands for the folder of the parts
};

// A second split of a shorter file into the folder of a first: parts 1 to 4 are the second's,
// 5 and 6 are left from the first.
const std::vector<std::pair<std::string, std::string>> kTwoSplits = {{"data.000001", "AAAA"}, {"data.000002", "AAAA"},
                                                                     {"data.000003", "AAAA"}, {"data.000004", "AA"},
                                                                     {"data.000005", "BBBB"}, {"data.000006", "B"}};

const SeriesCase kCases[] = {
    {"another split's leftovers without a digest file",
     kTwoSplits,
     {},
     1,
     "",
     {"qtxfs merge: the sub-files are not the parts of one split", "but [@/data.000004] has 2 bytes."}},
    {"the digest file beside names the parts",
     kTwoSplits,
     {"data.000001", "data.000002", "data.000003", "data.000004"},
     0,
     "AAAAAAAAAAAAAA",
     {"qtxfs merge: using @/data.sha1: joining the parts it lists and checking them against it\n"}},
    {"a stray number",
     {{"data.000001", "ab"}, {"data.000002", "c"}, {"data.100000000000000000", "d"}},
     {},
     1,
     "",
     {"qtxfs merge: [@/data.100000000000000000] is numbered far above the series' 2 sub-files; move it away"}},
    {"a gap",
     {{"data.000001", "ab"}, {"data.000003", "c"}},
     {},
     1,
     "",
     {"qtxfs merge: the series has gaps; 1 sub-file number is missing: 000002.\n"}},
    {"one split's parts", {{"data.000001", "ab"}, {"data.000002", "cd"}, {"data.000003", "e"}}, {}, 0, "abcde", {}},
};

std::string Replaced(std::string text, const std::string& folder) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

TEST(MergeSeriesCommand, Cases) {
    for (const SeriesCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir / "parts");
        for (const auto& [name, content] : c.files) WriteFile(dir / "parts" / name, content);
        if (!c.listed.empty()) {
            std::string names;
            for (const auto& name : c.listed) names += " " + name;
            ASSERT_EQ(RunCommand("cd " + ShellQuote(dir / "parts") + " && sha1sum" + names + " > data.sha1").exitCode,
                      0);
        }
        const auto result = RunCommand(QtxfsProgram() + " merge --quiet -o " + ShellQuote(dir / "out") + " --series " +
                                       ShellQuote(dir / "parts" / "data.000001"));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (c.output.empty())
            EXPECT_FALSE(std::filesystem::exists(dir / "out"));
        else
            EXPECT_EQ(ReadFile(dir / "out"), c.output);
        for (const auto& part : c.inError)
            EXPECT_NE(result.err.find(Replaced(part, (dir / "parts").string())), std::string::npos) << result.err;
        std::istringstream lines(result.err);
        for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("qtxfs merge: ")) << line;
    }
}

}  // namespace
}  // namespace qtxfs::test
