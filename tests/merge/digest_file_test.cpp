// Digest files as sha1sum writes and reads them, and merges checked against a digest file.
#include <gtest/gtest.h>

#include "engine/digest/digest_file.h"
#include "engine/digest/verify_outcome.h"
#include "engine/merge/merge_job.h"
#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

// Names sha1sum must escape, and plain ones: our file and sha1sum's own lines agree byte for
// byte, and both read back to the same names.
TEST(DigestFile, WritesWhatSha1sumWritesAndReadsItBack) {
    TempDir dir;
    const std::vector<std::string> names = {"plain.000001", "with space", "back\\slash", "line\nfeed", "car\rriage"};
    std::vector<DigestFileLine> lines;
    std::string sha1sumArgs;
    for (std::size_t i = 0; i < names.size(); ++i) {
        WriteFile(dir / names[i], Pattern(100 + i, static_cast<unsigned>(i + 1)));
        lines.push_back({U(dir / names[i]), Sha1Text(Pattern(100 + i, static_cast<unsigned>(i + 1)))});
        sha1sumArgs += " " + ShellQuote(names[i]);
    }
    std::u16string error;
    ASSERT_TRUE(WriteDigestFile(dir / "all.sha1", lines, error)) << ToUtf8(error);
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && ";
    EXPECT_EQ(ReadFile(dir / "all.sha1"), RunCommand(cd + "sha1sum" + sha1sumArgs).out);
    EXPECT_EQ(RunCommand(cd + "sha1sum -c --quiet all.sha1").exitCode, 0);

    DigestFileContents read;
    ASSERT_TRUE(ReadDigestFile(dir / "all.sha1", read, error)) << ToUtf8(error);
    ASSERT_EQ(read.lines.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(read.lines[i].name, FromUtf8(names[i]));
        EXPECT_EQ(read.lines[i].digest, lines[i].digest);
        EXPECT_EQ(CheckDigestLine(read, i), DigestCheck::Ok);
    }
}

TEST(DigestFile, ReadsEitherCaseAndBinaryMarksAndRefusesOtherLines) {
    TempDir dir;
    WriteFile(dir / "a", "alpha");
    const std::string digest = ToUtf8(Sha1Text("alpha"));
    std::string lower = digest;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        const char* name;
        std::string text;
        std::size_t badLine;  // the line an unreadable file's error names; 0: readable, or no line to name
        bool readable;
    };
    const std::string line = lower + "  a\n";
    const Case cases[] = {
        {"upper case", digest + "  a\n", 0, true},
        {"lower case, binary mark", lower + " *a\n", 0, true},
        {"no final line feed", lower + "  a", 0, true},
        {"CR LF line ends", lower + "  a\r\n" + lower + "  a\r\n", 0, true},
        {"blank lines and comments", "# made by hand\n\n" + line + "\r\n#\n\n", 0, true},
        {"one space", lower + " a\n", 1, false},
        {"short digest", lower.substr(1) + "  a\n", 1, false},
        {"empty file", "", 0, false},
        {"comments only", "# nothing\n\n", 0, false},
        {"bad escape", "\\" + lower + "  a\\x\n", 1, false},
        {"a name holding a NUL byte", line + lower + "  a" + std::string(1, '\0') + ".txt\n", 2, false},
        {"a line past the limit", "#\n" + lower + "  " + std::string(kMaxDigestLine, 'n') + "\n" + line, 2, false},
        {"an endless line without line feed", std::string(3 * kMaxDigestLine, ' '), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "x.sha1", c.text);
        DigestFileContents read;
        std::u16string error;
        EXPECT_EQ(ReadDigestFile(dir / "x.sha1", read, error), c.readable) << ToUtf8(error);
        if (c.readable) {
            EXPECT_EQ(CheckDigestLine(read, 0), DigestCheck::Ok);
        }
        if (c.badLine != 0) {
            EXPECT_NE(error.find(u"line " + FromUtf8(std::to_string(c.badLine))), std::u16string::npos)
                << ToUtf8(error);
        }
    }
    // Lines keep the numbers they have in the file, comments and blank lines counted.
    WriteFile(dir / "x.sha1", "# header\r\n\r\n" + line + line);
    DigestFileContents read;
    std::u16string error;
    ASSERT_TRUE(ReadDigestFile(dir / "x.sha1", read, error));
    EXPECT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.LineNumber(0), 3u);
    EXPECT_EQ(read.LineNumber(1), 4u);
}

// A verification fails on a damaged or missing part, not on a missing whole file (the receiving
// side of a split need not have it), and when the digest file itself cannot be read.
TEST(VerifyDigestFile, EachLineGivesItsResultAndTheKindSumsThemUp) {
    TempDir dir;
    WriteFile(dir / "whole.000001", "one");
    WriteFile(dir / "whole.000002", "two");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lines;  // name, content the digest is of
        std::vector<std::pair<DigestCheck, bool>> results;       // check, counts as failure
        OutcomeKind kind;
    };
    constexpr std::pair<DigestCheck, bool> ok{DigestCheck::Ok, false}, absent{DigestCheck::Missing, false},
        missing{DigestCheck::Missing, true}, failed{DigestCheck::Failed, true};
    const Case cases[] = {
        {"parts match, whole file absent",
         {{"../whole", "onetwo"}, {"whole.000001", "one"}, {"whole.000002", "two"}},
         {absent, ok, ok},
         OutcomeKind::Succeeded},
        {"whole file listed last",
         {{"whole.000001", "one"}, {"whole.000002", "two"}, {"whole", "onetwo"}},
         {ok, ok, absent},
         OutcomeKind::Succeeded},
        {"a damaged part",
         {{"whole", "onetwo"}, {"whole.000001", "one"}, {"whole.000002", "TWO"}},
         {absent, ok, failed},
         OutcomeKind::Failed},
        {"a missing part",
         {{"whole", "onetwo"}, {"whole.000001", "one"}, {"whole.000003", "three"}},
         {absent, ok, missing},
         OutcomeKind::Failed},
        // `qtxfs sha1 parts/*` lists parts only: its first line is a part like the others.
        {"parts only, the first one missing",
         {{"whole.000000", "zero"}, {"whole.000001", "one"}, {"whole.000002", "two"}},
         {missing, ok, ok},
         OutcomeKind::Failed},
        {"a first line that is no stem of the parts",
         {{"other", "onetwo"}, {"whole.000001", "one"}, {"whole.000002", "two"}},
         {missing, ok, ok},
         OutcomeKind::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        for (const auto& [name, content] : c.lines) text += ToUtf8(Sha1Text(content)) + "  " + name + "\n";
        WriteFile(dir / "list.sha1", text);
        const VerifyOutcome outcome = VerifyDigestFile(dir / "list.sha1");
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.errorText, u"");
        ASSERT_EQ(outcome.lines.size(), c.results.size());
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            EXPECT_EQ(outcome.lines[i].name, FromUtf8(c.lines[i].first));
            EXPECT_EQ(outcome.lines[i].check, c.results[i].first) << i;
            EXPECT_EQ(outcome.lines[i].failed, c.results[i].second) << i;
        }
    }
    const VerifyOutcome unreadable = VerifyDigestFile(dir / "absent.sha1");
    EXPECT_EQ(unreadable.kind, OutcomeKind::Failed);
    EXPECT_NE(unreadable.errorText, u"");
    EXPECT_TRUE(unreadable.lines.empty());
}

// Three parts with their digest file; the first line is the whole.
struct Checked {
    TempDir dir;
    std::vector<std::string> parts{Pattern(kW + 7, 1), Pattern(300, 2), Pattern(2 * kW, 3)};
    MergeJob job;

    std::filesystem::path Part(std::size_t i) const { return dir / ("whole.00000" + std::to_string(i + 1)); }
    std::filesystem::path Output() const { return dir / "merged"; }

    Checked() {
        std::vector<DigestFileLine> lines{{U(dir / "whole"), Sha1Text(parts[0] + parts[1] + parts[2])}};
        for (std::size_t i = 0; i < parts.size(); ++i) {
            WriteFile(Part(i), parts[i]);
            lines.push_back({U(Part(i)), Sha1Text(parts[i])});
        }
        std::u16string error;
        EXPECT_TRUE(WriteDigestFile(dir / "whole.sha1", lines, error));
        DigestFileContents contents;
        EXPECT_TRUE(ReadDigestFile(dir / "whole.sha1", contents, error));
        job.SetExpectedDigests(contents);
        job.SetOutputPath(U(Output()));
        WriteFile(Output(), "earlier output");
    }
    void List(const std::vector<std::size_t>& order) {
        for (std::size_t i : order) job.AddFile(U(Part(i)));
    }
};

TEST(VerifiedMerge, PassesCleanPartsAndRefusesDamagedOnesOrTheWrongOrder) {
    enum class Outcome { Merged, PartRefused, OutputRefused, LineLeftOver };
    struct Case {
        const char* name;
        std::vector<std::size_t> order;
        int damaged;  // part with one byte flipped, or -1
        Outcome outcome;
    };
    const Case cases[] = {
        {"clean", {0, 1, 2}, -1, Outcome::Merged},
        // The part left out would pass the whole file's check unnoticed.
        {"a subset", {0, 2}, -1, Outcome::LineLeftOver},
        {"damaged part", {0, 1, 2}, 1, Outcome::PartRefused},
        {"wrong order", {1, 0, 2}, -1, Outcome::OutputRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Checked f;
        f.List(c.order);
        if (c.damaged >= 0) {
            std::string bytes = f.parts[static_cast<std::size_t>(c.damaged)];
            bytes[bytes.size() / 2] ^= 1;
            WriteFile(f.Part(static_cast<std::size_t>(c.damaged)), bytes);
        }
        const bool ok = f.job.Run();
        EXPECT_EQ(ok, c.outcome == Outcome::Merged);
        std::u16string error;
        if (c.outcome == Outcome::PartRefused)
            error =
                u"The sub-file [" + U(f.Part(static_cast<std::size_t>(c.damaged))) + u"] does not match its digest.";
        if (c.outcome == Outcome::OutputRefused)
            error = u"The output file [" + U(f.Output()) + u"] does not match its digest.";
        if (c.outcome == Outcome::LineLeftOver) error = u"Line 3 of the digest file names no sub-file: whole.000002.";
        EXPECT_EQ(std::u16string(f.job.LastErrorText()), ok ? u"" : error);
        std::string joined;
        for (std::size_t i : c.order) joined += f.parts[i];
        EXPECT_EQ(ReadFile(f.Output()), ok ? joined : "earlier output");
    }
}

TEST(VerifiedMerge, RefusesAPartTheDigestFileDoesNotName) {
    Checked f;
    f.List({0, 1, 2});
    WriteFile(f.dir / "stray", "x");
    f.job.AddFile(U(f.dir / "stray"));
    EXPECT_FALSE(f.job.Run());
    // With a stray among them the parts share no stem, so the whole file's line is left over too.
    EXPECT_EQ(f.job.LastErrorText(), u"The sub-file [" + U(f.dir / "stray") +
                                         u"] is not listed in the digest file.\nLine 1 of the digest file names no "
                                         u"sub-file: whole.");
    EXPECT_EQ(ReadFile(f.Output()), "earlier output");
}

// Merging again after a merge that deleted its sub-files names the first missing one and keeps
// the first output.
TEST(MergeAfterDelete, SecondRunKeepsTheFirstOutputAndDroppedRowsAreGone) {
    TempDir dir;
    MergeJob job;
    for (const char* name : {"p.000001", "p.000002"}) {
        WriteFile(dir / name, name);
        job.AddFile(U(dir / name));
    }
    job.SetOutputPath(U(dir / "out"));
    job.SetDeleteSubFiles(true);
    ASSERT_TRUE(job.Run()) << ToUtf8(job.LastErrorText());
    EXPECT_FALSE(job.Run());
    EXPECT_EQ(job.LastErrorText(), u"Failed to open file [" + U(dir / "p.000001") + u"] for read.");
    EXPECT_EQ(ReadFile(dir / "out"), "p.000001p.000002");
    job.Run();
    job.RemoveDeletedEntries();  // the last run deleted nothing
    EXPECT_EQ(job.EntryCount(), 2u);
    for (const char* name : {"p.000001", "p.000002"}) WriteFile(dir / name, name);
    ASSERT_TRUE(job.Run());
    job.RemoveDeletedEntries();
    EXPECT_EQ(job.EntryCount(), 0u);
}

// The digests a merge computed stay listed after its deleted sub-files leave the list, and go
// once the list changes.
TEST(MergeAfterDelete, DigestsOfDeletedSubFilesStayUntilTheListChanges) {
    TempDir dir;
    MergeJob job;
    for (const char* name : {"p.000001", "p.000002"}) {
        WriteFile(dir / name, name);
        job.AddFile(U(dir / name));
    }
    job.SetOutputPath(U(dir / "out"));
    job.SetSubFileDigests(true);
    job.SetOutputDigest(true);
    job.SetDeleteSubFiles(true);
    ASSERT_TRUE(job.Run()) << ToUtf8(job.LastErrorText());
    job.RemoveDeletedEntries();
    EXPECT_EQ(job.EntryCount(), 0u);
    const DigestList kept = job.DigestRows();
    EXPECT_EQ(kept.head.file, U(dir / "out"));
    EXPECT_EQ(kept.head.digest.size(), 40u);
    ASSERT_EQ(kept.rows.size(), 2u);
    EXPECT_EQ(kept.rows[1].file, U(dir / "p.000002"));
    EXPECT_EQ(kept.rows[1].digest.size(), 40u);

    job.AddFile(U(dir / "q.000001"));
    const DigestList changed = job.DigestRows();
    ASSERT_EQ(changed.rows.size(), 1u);
    EXPECT_TRUE(changed.rows[0].digest.empty());
}

TEST(MergeJobOrder, MoveEntryKeepsTheOthersInOrder) {
    MergeJob job;
    for (const char16_t* p : {u"a", u"b", u"c", u"d"}) job.AddFile(p);
    job.MoveEntry(0, 2);
    job.MoveEntry(3, 0);
    job.MoveEntry(9, 0);
    std::u16string order;
    for (std::size_t i = 0; i < job.EntryCount(); ++i) order += *job.EntryPath(i);
    EXPECT_EQ(order, u"dbca");
}

}  // namespace
}  // namespace qtxfs::test
