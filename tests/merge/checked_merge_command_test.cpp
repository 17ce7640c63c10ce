// qtxfs merge with a digest file from someone else, and qtxfs verify on digest files made by
// hand: what is read, what is refused, and what --delete may remove.
#include <gtest/gtest.h>

#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

std::string Sha1Line(const std::string& bytes, const std::string& name) {
    return ToUtf8(Sha1Text(bytes)) + "  " + name;
}

// blob.bin in three parts under parts/, and a file beside that folder whose content is known.
struct Received {
    TempDir dir;
    std::vector<std::string> contents{Pattern(900, 1), Pattern(40, 2), Pattern(kW + 3, 3)};
    std::string secret = "a file the sender knows\n";

    std::filesystem::path Parts() const { return dir / "parts"; }
    std::string Part(std::size_t i) const { return "blob.bin.00000" + std::to_string(i + 1); }
    std::string PartLine(std::size_t i) const { return Sha1Line(contents[i], Part(i)); }
    std::string Whole() const { return contents[0] + contents[1] + contents[2]; }
    std::string WholeLine() const { return Sha1Line(Whole(), "../blob.bin"); }

    Received() {
        std::filesystem::create_directory(Parts());
        Restore();
        WriteFile(dir / "secret", secret);
    }
    // The parts as received, and no output.
    void Restore() const {
        for (std::size_t i = 0; i < contents.size(); ++i) WriteFile(Parts() / Part(i), contents[i]);
        std::filesystem::remove(dir / "blob.bin");
    }
    bool PartsStay() const {
        for (std::size_t i = 0; i < contents.size(); ++i)
            if (!std::filesystem::exists(Parts() / Part(i))) return false;
        return true;
    }
};

TEST(CheckedMergeCommand, DigestFilesFromElsewhere) {
    Received f;
    const std::string sums = (f.Parts() / "blob.sha1").string();
    const std::string secretLine = Sha1Line(f.secret, "../secret");
    const std::string absoluteLine = Sha1Line(f.secret, (f.dir / "secret").string());
    const std::string parts = f.PartLine(0) + "\n" + f.PartLine(1) + "\n" + f.PartLine(2) + "\n";
    const std::string listed = " " + ShellQuote(f.Parts() / f.Part(0)) + " " + ShellQuote(f.Parts() / f.Part(1)) + " " +
                               ShellQuote(f.Parts() / f.Part(2));
    enum class Output { Whole, WithSecret, None };
    struct Case {
        const char* name;
        std::string digestFile;
        std::string arguments;  // before the operands
        std::string operands;   // empty: the digest file alone
        int exitCode;
        std::string error;  // a piece of stderr
        Output output;
        bool partsDeleted;
    };
    const std::string outsideError = " of " + sums + " names ";
    const Case cases[] = {
        {"CR LF, a blank line and a comment",
         "# blob.bin as split\r\n" + f.WholeLine() + "\r\n\r\n" + f.PartLine(0) + "\r\n" + f.PartLine(1) + "\r\n" +
             f.PartLine(2) + "\r\n",
         "--delete", "", 0, "", Output::Whole, true},
        {"whole file's line last", parts + f.WholeLine() + "\n", "", "", 0, "", Output::Whole, false},
        {"a name holding a NUL byte", f.WholeLine() + "\n" + f.PartLine(0) + std::string(1, '\0') + ".txt\n", "", "", 1,
         "line 2", Output::None, false},
        {"one part under two spellings",
         f.WholeLine() + "\n" + parts + Sha1Line(f.contents[1], "./" + f.Part(1)) + "\n", "--delete", "", 1,
         "lines 3 and 5 of the digest file name one file: ./blob.bin.000002.", Output::None, false},
        {"an absolute name", parts + absoluteLine + "\n", "--delete", "", 1,
         "line 4" + outsideError + (f.dir / "secret").string() +
             ", outside the digest file's folder; --allow-outside "
             "allows it",
         Output::None, false},
        {"a name leading up", parts + secretLine + "\n", "--delete", "", 1, "line 4" + outsideError + "../secret,",
         Output::None, false},
        {"a name leading up, allowed", parts + secretLine + "\n", "--allow-outside", "", 0, "", Output::WithSecret,
         false},
        {"a name leading up, allowed, with --delete", parts + secretLine + "\n", "--allow-outside --delete", "", 2,
         "--delete is refused: with --allow-outside the digest file names sub-files outside its folder", Output::None,
         false},
        {"checked list missing a part", f.WholeLine() + "\n" + parts, "--check " + ShellQuote(sums),
         " " + ShellQuote(f.Parts() / f.Part(0)) + " " + ShellQuote(f.Parts() / f.Part(2)), 1,
         "line 3 of the digest file names no sub-file: blob.bin.000002.", Output::None, false},
        {"checked list with a part too many", f.PartLine(0) + "\n" + f.PartLine(2) + "\n",
         "--delete --check " + ShellQuote(sums), listed, 1,
         "the sub-file [" + (f.Parts() / f.Part(1)).string() + "] is not listed in the digest file.", Output::None,
         false},
        {"checked list, output checked",
         f.PartLine(0) + "\n" + f.PartLine(1) + "\n" + f.PartLine(2) + "\n" + Sha1Line("not the whole", "../blob.bin") +
             "\n",
         "--check " + ShellQuote(sums), listed, 1,
         "the output file [" + (f.dir / "blob.bin").string() + "] does not match its digest.", Output::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.Restore();
        WriteFile(sums, c.digestFile);
        const std::string operands = c.operands.empty() ? " " + ShellQuote(sums) : c.operands;
        const auto result = RunCommand(QtxfsProgram() + " merge --quiet -o " + ShellQuote(f.dir / "blob.bin") + " " +
                                       c.arguments + operands);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        const bool written = std::filesystem::exists(f.dir / "blob.bin");
        EXPECT_EQ(written, c.output != Output::None);
        if (written) {
            EXPECT_EQ(ReadFile(f.dir / "blob.bin"), c.output == Output::WithSecret ? f.Whole() + f.secret : f.Whole());
        }
        EXPECT_EQ(f.PartsStay(), !c.partsDeleted);
        EXPECT_EQ(ReadFile(f.dir / "secret"), f.secret);
    }
}

// The sub-files are the only other copy of the data: a deletion that fails is no success.
TEST(CheckedMergeCommand, FailedDeletionsExitWithOneAndSayTheOutputIsComplete) {
    TempDir dir;
    WriteFile(dir / "a", "alpha");
    WriteFile(dir / "b", "beta");
    // The same file twice under two names: its second deletion finds it gone.
    const auto result =
        RunCommand("cd " + ShellQuote(dir.Path()) + " && " + QtxfsProgram() + " merge --quiet --delete -o out a b ./a");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "qtxfs merge: ERROR: (2) No such file or directory (delete ./a)\n"
              "qtxfs merge: out is complete, but 1 of 3 sub-files could not be deleted\n");
    EXPECT_EQ(ReadFile(dir / "out"), "alphabetaalpha");
}

// Each deletion is held a second under strace, so the signal, sent once the first sub-file is
// gone, lands while the sub-files are being deleted; however late it comes, the report names
// exactly the sub-files that went.
TEST(CheckedMergeCommand, AnInterruptWhileDeletingSaysWhatWentAndExitsAsInterrupted) {
    if (RunCommand("strace -o /dev/null true").exitCode != 0) GTEST_SKIP() << "strace cannot trace here";
    // Enough parts that the deleting lasts about a minute: the signal lands inside it on any machine.
    constexpr int kParts = 60;
    struct Case {
        const char* signal;
        int exitCode;
    };
    for (const Case c : {Case{"INT", 130}, Case{"TERM", 143}}) {
        SCOPED_TRACE(c.signal);
        TempDir dir;
        std::string parts, joined;
        for (int i = 0; i < kParts; ++i) {
            const std::string name = "p" + std::to_string(i);
            WriteFile(dir / name, name);
            parts += " " + name;
            joined += name;
        }
        const std::string script =
            "cd " + ShellQuote(dir.Path()) +
            // The leak checker of a sanitizer build cannot run under ptrace; it is off for this one run.
            " && { ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -o /dev/null -e "
            "trace=unlink,unlinkat -e inject=unlink,unlinkat:delay_exit=1000000 " +
            QtxfsProgram() + " merge --quiet --delete -o out" + parts +
            " & tracer=$!; "
            "for i in $(seq 600); do [ -e p0 ] || break; sleep 0.05; done; "
            "kill -" +
            c.signal + " $(cat /proc/$tracer/task/$tracer/children); wait $tracer; }";
        const auto result = RunCommand(script);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        std::size_t deleted = 0;
        std::string listed;
        for (int i = 0; i < kParts; ++i) {
            const std::string name = "p" + std::to_string(i);
            if (std::filesystem::exists(dir / name)) continue;
            ++deleted;
            listed += "qtxfs merge:   " + name + "\n";
        }
        EXPECT_GE(deleted, 1u);
        EXPECT_LT(deleted, static_cast<std::size_t>(kParts));
        EXPECT_EQ(result.err, "qtxfs merge: interrupted while deleting the sub-files; out is complete; " +
                                  std::to_string(deleted) + " of " + std::to_string(kParts) + " sub-files deleted:\n" +
                                  listed);
        EXPECT_EQ(ReadFile(dir / "out"), joined);
    }
}

// `qtxfs sha1 parts/* > parts.sha1` lists parts only; none of them is the whole file that may be
// missing.
TEST(VerifyCommand, APartMissingFromADigestFileOfPartsOnlyFails) {
    Received f;
    const std::string cd = "cd " + ShellQuote(f.dir.Path()) + " && ";
    ASSERT_EQ(RunCommand(cd + QtxfsProgram() + " sha1 parts/* > parts.sha1").exitCode, 0);
    EXPECT_EQ(RunCommand(cd + QtxfsProgram() + " verify --quiet parts.sha1").exitCode, 0);
    for (std::size_t removed : {0, 2}) {
        SCOPED_TRACE(removed);
        std::filesystem::rename(f.Parts() / f.Part(removed), f.dir / "aside");
        const auto result = RunCommand(cd + QtxfsProgram() + " verify --quiet parts.sha1");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "parts/" + f.Part(removed) + ": MISSING\n");
        std::filesystem::rename(f.dir / "aside", f.Parts() / f.Part(removed));
    }
}

}  // namespace
}  // namespace qtxfs::test
