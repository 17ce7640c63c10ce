// "-" for standard input and output: qtxfs sha1 and count read it, split cuts it, merge writes
// to it; checked against sha1sum, wc and split(1).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

std::string Q(const std::filesystem::path& p) { return ShellQuote(p.string()); }

// Digests are compared whatever case they are shown in.
std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF. File names are lowered along with the digests, so an expected text with an upper-case
    // name would not match.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The generator's sequence is fixed by the standard, so a seed gives the same bytes on every run.
// The cast keeps the low eight bits of each number, so zeros and line breaks can occur too.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// Writes lines of 0 to 199 characters, then a tail without a line break. wc -l counts line breaks,
// so Text(1000, 2) counts as 1000, not 1001.
std::string Text(std::size_t lines, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text.append(random() % 200, 'x').append("\n");
    return text + "no terminator";
}

std::vector<std::string> Names(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    // Directory iteration has no set order; sorting lets callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StandardInput, Sha1AndCountReadItLikeSha1sumAndWc) {
    TempDir dir;
    WriteFile(dir / "a", RandomBytes(300000, 1));
    WriteFile(dir / "t", Text(1000, 2));
    const std::string q = QtxfsProgram();
    const std::string sha1sumOfA = RunCommand("sha1sum < " + Q(dir / "a")).out;  // "DIGEST  -\n"
    // With redirection wc knows no file name and prints the number alone, which is the form count
    // must take for standard input by itself.
    const std::string wcOfT = RunCommand("wc -l < " + Q(dir / "t")).out;
    struct Case {
        std::string command, out;
    };
    // Input comes both by redirection and through a pipe, which cannot be sought. The cases that
    // name files change into the folder first, so the names printed are the bare a and t.
    const Case cases[] = {
        {q + " sha1 < " + Q(dir / "a"), sha1sumOfA},
        {q + " sha1 - < " + Q(dir / "a"), sha1sumOfA},
        {"cat " + Q(dir / "a") + " | " + q + " sha1", sha1sumOfA},
        // The second "-" finds standard input ended, as with sha1sum.
        {"cd " + Q(dir.Path()) + " && " + q + " sha1 - a - < a",
         RunCommand("cd " + Q(dir.Path()) + " && sha1sum - a - < a").out},
        {q + " count --terminator lf < " + Q(dir / "t"), wcOfT},
        {"cat " + Q(dir / "t") + " | " + q + " count --terminator lf -", wcOfT},
        {"cd " + Q(dir.Path()) + " && " + q + " count --terminator lf t - < t", "1000 t\n1000 -\n2000 total\n"},
    };
    for (const Case& c : cases) {
        const auto r = RunCommand(c.command);
        EXPECT_EQ(r.exitCode, 0) << c.command << ": " << r.err;
        EXPECT_EQ(Lower(r.out), c.out) << c.command;
    }
    // Counts that fail are named, the others still counted, and the exit says so.
    const auto r = RunCommand("cd " + Q(dir.Path()) + " && " + q + " count --terminator lf t missing < t");
    EXPECT_EQ(r.exitCode, 1);
    // Standard input holds t here too, but it gets no line and adds nothing to the total, since
    // files are named and "-" is not among them.
    EXPECT_EQ(r.out, "1000 t\n1000 total\n");
    EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
}

// split - cuts as split(1) cuts the same stream, writes the digest file the receiver checks with
// sha1sum -c, and merge -o - gives the stream back through a pipe.
TEST(StandardInput, SplitOfAStreamMatchesSplitAndRoundTrips) {
    struct Case {
        std::string input, ours, theirs;
    };
    // 300K means 307200 bytes to both programs, so 1000000 bytes give three full sub-files and one
    // of 78400. 393216 is 3 times 131072 and must give three with no empty fourth. The text gives
    // four sub-files of 700 lines and a last one with 200 lines and the unterminated tail.
    const Case cases[] = {
        {RandomBytes(1000000, 3), "--size 300K", "-b 300K"},
        {RandomBytes(393216, 4), "--size 128KiB", "-b 128K"},  // ends exactly at a cut
        {Text(3000, 5), "--lines 700 --terminator lf", "-l 700"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ours);
        TempDir dir;
        WriteFile(dir / "in", c.input);
        const auto r = RunCommand("cat " + Q(dir / "in") + " | " + QtxfsProgram() + " split - --name blob -o " +
                                  Q(dir / "out") + " --sha1 --sha1-subfiles " + c.ours);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Lower(r.out.substr(0, r.out.find('\n') + 1)), RunCommand("sha1sum < " + Q(dir / "in")).out);
        std::filesystem::create_directory(dir / "gnu");
        // Six digits counted from 1 make split(1) use the same names as qtxfs, blob.000001
        // onwards, so the files can be compared by name.
        ASSERT_EQ(RunCommand("split -a 6 --numeric-suffixes=1 " + c.theirs + " " + Q(dir / "in") + " " +
                             Q(dir / "gnu" / "blob."))
                      .exitCode,
                  0);
        std::vector<std::string> expected = Names(dir / "gnu");
        for (const auto& name : expected) EXPECT_EQ(ReadFile(dir / "out" / name), ReadFile(dir / "gnu" / name)) << name;
        // Goes last because "s" sorts after the digits, which keeps the order Names returns. The
        // comparison then also shows that nothing else was written to the folder.
        expected.push_back("blob.sha1");
        EXPECT_EQ(Names(dir / "out"), expected);

        const std::string inOut = "cd " + Q(dir / "out") + " && ";
        // blob does not exist until the merge below, so --ignore-missing lets its absence pass;
        // the later check drops the option and needs every listed file to be there.
        const auto before = RunCommand(inOut + "sha1sum -c --ignore-missing blob.sha1");
        EXPECT_EQ(before.exitCode, 0) << before.out << before.err;
        // A pipeline's exit status is that of its last command, here sha1sum, so it is the digest
        // compared below that shows whether the whole stream came back.
        const auto merged = RunCommand(inOut + QtxfsProgram() + " merge -o - blob.sha1 | sha1sum");
        EXPECT_EQ(merged.exitCode, 0) << merged.err;
        EXPECT_EQ(merged.out, RunCommand("sha1sum < " + Q(dir / "in")).out);
        ASSERT_EQ(RunCommand(inOut + QtxfsProgram() + " merge -o blob blob.sha1").exitCode, 0);
        const auto after = RunCommand(inOut + "sha1sum -c blob.sha1");
        EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    }
}

TEST(StandardOutput, MergeOfADamagedPartExitsNonZeroAndSaysWhatWentOut) {
    TempDir dir;
    WriteFile(dir / "in", RandomBytes(100000, 6));
    ASSERT_EQ(RunCommand(QtxfsProgram() + " split - --name d -o " + Q(dir / "p") + " --size 40000 --sha1-subfiles < " +
                         Q(dir / "in"))
                  .exitCode,
              0);
    std::string part = ReadFile(dir / "p" / "d.000003");
    // Flips one bit and keeps the length, so the size gives nothing away. 100000 bytes cut at
    // 40000 make d.000003 the last part, with 80000 good bytes ahead of it in the output.
    part[7] ^= 1;
    WriteFile(dir / "p" / "d.000003", part);
    const auto r = RunCommand(QtxfsProgram() + " merge -o - " + Q(dir / "p" / "d.sha1") + " > " + Q(dir / "got"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("d.000003"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot be taken back"), std::string::npos) << r.err;
}

TEST(StandardStreams, WhatCannotWorkWithThemIsRefused) {
    TempDir dir;
    WriteFile(dir / "f", "data");
    ASSERT_EQ(
        RunCommand(QtxfsProgram() + " split " + Q(dir / "f") + " -o " + Q(dir / "p") + " --size 2 --sha1-subfiles")
            .exitCode,
        0);
    const std::string q = QtxfsProgram();
    const std::string p = Q(dir / "p");
    const std::pair<std::string, std::string> cases[] = {
        {q + " split - -o " + p + " --size 1M", "qtxfs split: - (standard input) needs --name NAME"},
        {q + " split - --name a/b -o " + p + " --size 1M", "qtxfs split: --name takes a file name without a folder"},
        {q + " split " + Q(dir / "f") + " --name x -o " + p + " --size 1M",
         "qtxfs split: --name is for standard input"},
        {q + " split - --name x -o " + p + " --size 1M --only 2", "qtxfs split: --only is refused with -"},
        {q + " split - --name x -o " + p + " --size 1M --recovery 5",
         "qtxfs split: --recovery and --recovery-blocks are refused with -"},
        {q + " split - --name x -o " + p + " --size 1M --email",
         "qtxfs split: --compress, --email and --ftp are refused with -"},
        {q + " split - --name x -o " + p + " --fit-mail 10M", "qtxfs split: --fit-mail is refused with -"},
        {q + " merge -o - --delete " + Q(dir / "p" / "f.sha1") + " > /dev/null",
         "qtxfs merge: --delete is refused with -o -"},
    };
    for (const auto& [command, message] : cases) {
        const auto r = RunCommand(command);
        EXPECT_EQ(r.exitCode, 2) << command;
        EXPECT_EQ(r.err.rfind(message, 0), 0u) << command << ": " << r.err;
    }
    // Exactly what the first split made, 4 bytes cut at 2: the refused commands added nothing, and
    // the refused --delete removed nothing.
    EXPECT_EQ(Names(dir / "p"), (std::vector<std::string>{"f.000001", "f.000002", "f.sha1"}));

    // On a terminal the merged bytes would only garble it.
    const auto onTerminal = RunCommand("python3 " + Q(std::string(QTXFS_SOURCE_DIR) + "/tests/support/on_terminal.py") +
                                       " never '' " + q + " merge -o - " + Q(dir / "p" / "f.sha1"));
    // Status 1, not the 2 of the cases above: the options are valid, and only the place the output
    // goes to is refused.
    EXPECT_EQ(onTerminal.exitCode, 1);
    EXPECT_NE(onTerminal.out.find("qtxfs merge: refusing to write binary data to a terminal"), std::string::npos)
        << onTerminal.out;
}

// A stream has no total to show a share of: its line tells bytes and part instead of a bar, and
// the summary replaces it at the end.
TEST(StandardInput, ProgressOfAStreamShowsBytesAndPart) {
    TempDir dir;
    WriteFile(dir / "in", RandomBytes(300000, 7));
    const auto r = RunCommand(QtxfsProgram() + " split - --name s -o " + Q(dir / "p") + " --size 100000 --progress < " +
                              Q(dir / "in"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("\rSplitting standard input ...  "), std::string::npos) << r.err;
    // 300000 bytes cut at 100000 end exactly on a cut, so the line reaches part 3 and the summary
    // below must not count an empty fourth.
    EXPECT_NE(r.err.find("  part 3"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('%'), std::string::npos) << r.err;
    // The carriage return in front shows that the summary starts in the first column, over the
    // progress line.
    EXPECT_NE(r.err.find("\rqtxfs split: 3 sub-files, "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qtxfs::test
