// The bash completion of file names as a user types them: escaped or quoted blanks, quotes inside
// names, glob characters and non-ASCII letters. Bash's own completion functions are driven
// without a terminal: the script is sourced, COMP_WORDS/COMP_CWORD/COMP_LINE set as bash sets
// them for the typed line, and COMPREPLY read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

struct CompletionCase {
    std::string label;
    std::vector<std::string> before;  // the words before the one being completed
    std::string typed;                // the word at the cursor, as typed
    std::vector<std::string> names;   // the replies, in any order
};

std::vector<std::string> Complete(const std::filesystem::path& dir, const CompletionCase& c) {
    const std::string script = std::string(QTXFS_BINARY_DIR) + "/cli/qtxfs.bash";
    std::string words, line;
    for (const auto& word : c.before) {
        words += ShellQuote(word) + " ";
        line += word + " ";
    }
    const std::string program =
        "source " + ShellQuote(script) + " && cd " + ShellQuote(dir.string()) + " && COMP_WORDS=(" + words +
        "\"$TYPED\") && COMP_CWORD=" + std::to_string(c.before.size()) + " && COMP_LINE=" + ShellQuote(line) +
        "\"$TYPED\" && COMP_POINT=${#COMP_LINE} && _qtxfs && printf '%s\\0' \"${COMPREPLY[@]}\"";
    const auto r = RunCommand("TYPED=" + ShellQuote(c.typed) + " bash -c " + ShellQuote(program));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> replies;
    for (std::size_t start = 0, end; (end = r.out.find('\0', start)) != std::string::npos; start = end + 1)
        if (end > start) replies.push_back(r.out.substr(start, end - start));
    std::sort(replies.begin(), replies.end());
    return replies;
}

TEST(CompletionQuoting, FileNamesCompleteAsTheShellReadsTheTypedWord) {
    TempDir dir;
    for (const char* name :
         {"my big.bin", "it's here.txt", "quote\"d.txt", "back\\slash.txt", "star*.txt", "starry.txt",
          "gr\xc3\xbc\xc3\x9f"
          "e.txt",
          "\xe6\x97\xa5\xe6\x9c\xac data.bin"})
        WriteFile(dir / name, "x");
    std::filesystem::create_directory(dir / "my dir");
    const std::vector<std::string> sha1 = {"qtxfs", "sha1"};
    const std::vector<CompletionCase> cases = {
        {"escaped blank", sha1, "my\\ b", {"my big.bin"}},
        {"single-quoted, quote still open", sha1, "'my b", {"my big.bin"}},
        {"double-quoted, quote still open", sha1, "\"my b", {"my big.bin"}},
        {"a file and a folder", sha1, "my", {"my big.bin", "my dir"}},
        {"escaped single quote", sha1, "it\\'s", {"it's here.txt"}},
        {"single quote inside double quotes", sha1, "\"it's h", {"it's here.txt"}},
        {"escaped double quote", sha1, "quote\\\"", {"quote\"d.txt"}},
        {"escaped backslash", sha1, "back\\\\", {"back\\slash.txt"}},
        {"a glob character is no pattern", sha1, "star\\*", {"star*.txt"}},
        {"a name with a glob character stays one name", sha1, "sta", {"star*.txt", "starry.txt"}},
        {"non-ASCII start",
         sha1,
         "gr\xc3\xbc",
         {"gr\xc3\xbc\xc3\x9f"
          "e.txt"}},
        {"non-ASCII and a blank", sha1, "\xe6\x97\xa5", {"\xe6\x97\xa5\xe6\x9c\xac data.bin"}},
        {"an option's folder", {"qtxfs", "split", "x", "-o"}, "'my", {"my dir"}},
        {"an option's file", {"qtxfs", "merge", "--check"}, "my\\ ", {"my big.bin", "my dir"}},
        {"the configuration file", {"qtxfs", "--config"}, "\"it", {"it's here.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + ": " + c.typed);
        std::vector<std::string> expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Complete(dir.Path(), c), expected);
    }
}

}  // namespace
}  // namespace qtxfs::test
