// Merge runs: the output, the bar, the counters and the digests of complete runs, and what each
// failure leaves on disk.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/merge/merge_job.h"
#include "platform/system_error.h"
#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

// Runs complete merges and compares the files on disk, the calls the progress bar recorded, and
// the job's counters and digests with values worked out in the tests. A Fixture writes its parts
// into a temporary folder and gives the same paths to the job, so the contents it keeps serve as
// the expected output. The layout table drives the successful runs, while several failure tests
// put an earlier output in place, provoke the failure and look at the folder again. Changes and
// cancels in the middle of a run come through the bar's callbacks or the delete hook, which fixes
// their exact moment.
struct Part {
    std::uint64_t size;
    unsigned seed;  // 0: all zeros
};

// Sub-files written into a temporary directory, and a job listing them.
struct Fixture {
    TempDir dir;
    std::vector<std::string> contents;
    std::vector<std::filesystem::path> paths;
    MergeJob job;
    RecordingProgress bar;

    // Parts are numbered from 0, so contents[i], paths[i] and the job's entry i belong together
    // until a test changes a list. The flag switches the sub-file digests and the output digest
    // together. The job gets the address of this object's own bar, so a Fixture must stay where it
    // was built.
    explicit Fixture(const std::vector<Part>& parts, bool digests = true) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            contents.push_back(Pattern(parts[i].size, parts[i].seed));
            paths.push_back(dir / ("part." + std::to_string(i)));
            WriteFile(paths.back(), contents.back());
            job.AddFile(U(paths.back()));
        }
        job.SetOutputPath(U(Output()));
        job.SetSubFileDigests(digests);
        job.SetOutputDigest(digests);
        job.SetProgressTarget(&bar);
    }
    std::filesystem::path Output() const { return dir / "merged"; }
    // Joins the first count sub-files in list order; count must not exceed the number of parts,
    // because the index is not checked.
    std::string Joined(std::size_t count) const {
        std::string all;
        for (std::size_t i = 0; i < count; ++i) all += contents[i];
        return all;
    }
    // Goes by paths and pairs them with contents by index, so a test may drop paths from the end
    // but not from the middle.
    void ExpectSubFilesUntouched() const {
        for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadFile(paths[i]), contents[i]) << paths[i];
    }
    // A failed run leaves the earlier output as it was and no temporary file beside it.
    static constexpr const char* kEarlier = "earlier output";
    void WriteEarlierOutput() const { WriteFile(Output(), kEarlier); }
    // Needs WriteEarlierOutput before the run. Leftovers are looked for twice: a name that starts
    // with a dot fails, and the count catches one under another name.
    void ExpectEarlierOutputOnly() const {
        EXPECT_EQ(ReadFile(Output()), kEarlier);
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
            ++files;
            EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
        }
        // The sub-files plus the output: three parts must give four entries, so a sub-file deleted
        // by a failed run shows here too.
        EXPECT_EQ(files, paths.size() + 1);
    }
};

// The range is rounded down once from the sum of all sizes, while the steps are rounded up for
// each sub-file. Two files of one and a half windows therefore have range 3 but take 2 + 2 = 4
// steps.
struct Layout {
    const char* name;
    std::vector<Part> parts;
    std::uint32_t range;  // total / W, nothing added
    int steps;            // one per chunk
};

// The ragged row adds up to 2 * kW + 14 bytes, which gives range 2, and its sub-files take 1 + 1 +
// 2 + 1 = 5 steps. The three MiB row gives its sizes in bytes, so its numbers hold only for a
// window of 512 KiB.
const Layout kLayouts[] = {
    {"two single bytes", {{1, 1}, {1, 2}}, 0, 2},
    {"one and a half windows twice", {{kW + kW / 2, 3}, {kW + kW / 2, 4}}, 3, 4},
    {"three MiB", {{1 << 20, 5}, {1 << 20, 6}, {1 << 20, 7}}, 6, 6},
    {"ragged sizes share output windows", {{kW - 1, 8}, {3, 9}, {kW + 5, 10}, {7, 11}}, 2, 5},
    {"zero windows among data", {{kW, 0}, {kW + 9, 12}, {2 * kW, 0}, {100, 13}}, 4, 6},
    {"one entry", {{1000, 14}}, 0, 1},
    {"empty sub-files add nothing", {{0, 15}, {1000, 16}, {0, 17}, {500, 18}}, 0, 2},
    {"every sub-file empty", {{0, 19}, {0, 20}}, 0, 0},
};

// One detail per step: the bytes written grow to the total, and the part is the sub-file being
// read (empty ones are passed over without a step).
void ExpectMergeDetails(const std::vector<ProgressDetail>& details, const std::vector<Part>& parts) {
    std::uint64_t total = 0;
    std::vector<std::uint64_t> endOf;
    for (const Part& part : parts) endOf.push_back(total += part.size);
    std::size_t next = 0;
    std::uint64_t done = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (std::uint64_t at = 0; at < parts[i].size; at += kW) {
            // Guards the index below. A failed ASSERT returns from this helper only; the calling
            // test goes on.
            ASSERT_LT(next, details.size());
            const ProgressDetail& d = details[next++];
            // A chunk is a full window or what is left of the sub-file: kW + 5 bytes give kW and
            // then 5, and the next sub-file begins a chunk of its own.
            done += std::min<std::uint64_t>(kW, parts[i].size - at);
            EXPECT_EQ(d.bytesDone, done);
            EXPECT_EQ(d.bytesTotal, total);
            // Counted from 1 over the whole list, empty entries included: sizes 0, 1000, 0, 500
            // report parts 2 and 4 of 4.
            EXPECT_EQ(d.part, i + 1);
            EXPECT_EQ(d.parts, parts.size());
        }
    }
    // Catches surplus details, which the loop above would not look at.
    EXPECT_EQ(next, details.size());
}

TEST(MergeRun, OutputIsTheConcatenationWithDigestsCountersAndBar) {
    for (const auto& layout : kLayouts) {
        for (bool digests : {true, false}) {
            SCOPED_TRACE(std::string(layout.name) + (digests ? ", digests" : ", no digests"));
            // Each round has its own folder, job and bar, so the counts below belong to a single
            // run.
            Fixture f(layout.parts, digests);
            ASSERT_TRUE(f.job.Run()) << ToUtf8(f.job.LastErrorText());
            const std::string all = f.Joined(f.contents.size());
            EXPECT_EQ(ReadFile(f.Output()), all);
            // A vector of one element: the bar must be started exactly once, even when the range
            // is 0.
            EXPECT_EQ(f.bar.starts, std::vector<std::uint32_t>{layout.range});
            EXPECT_EQ(f.bar.steps, layout.steps);
            EXPECT_EQ(f.bar.clears, 1);
            ExpectMergeDetails(f.bar.details, layout.parts);
            EXPECT_EQ(f.job.BytesRead(), all.size());
            EXPECT_EQ(f.job.BytesWritten(), all.size());
            EXPECT_EQ(f.job.OutputDigest(), digests ? Sha1Text(all) : u"");
            for (std::size_t i = 0; i < f.contents.size(); ++i)
                EXPECT_EQ(*f.job.EntryDigestText(i), digests ? Sha1Text(f.contents[i]) : u"") << i;
            f.ExpectSubFilesUntouched();
        }
    }
}

// Between file systems the kernel cannot copy; the run carries on through its own window.
TEST(MergeRun, SubFilesOnAnotherFileSystemAreCopiedThroughTheWindow) {
    const std::filesystem::path shm = "/dev/shm";
    TempDir dir;
    // The struct keyword is needed because stat also names the function called below.
    struct stat sa {
    }, sb{};
    // Equal st_dev values mean one file system; the copy would then cross no border, so the test
    // is skipped rather than passed without proving anything.
    if (::stat(shm.c_str(), &sa) != 0 || ::stat(dir.Path().c_str(), &sb) != 0 || sa.st_dev == sb.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // This file lies outside the TempDir, so the test has to remove it itself. The process id
    // keeps test processes that run at the same time apart.
    const auto part = shm / ("qtxfs-merge-" + std::to_string(::getpid()));
    // Both sub-files need two windows with a short second one. The second file shares the output's
    // file system, so one run mixes both kinds of copy.
    const std::string first = Pattern(kW + 77, 1), second = Pattern(2 * kW - 5, 2);
    WriteFile(part, first);
    WriteFile(dir / "second", second);
    MergeJob job;
    job.AddFile(U(part));
    job.AddFile(U(dir / "second"));
    job.SetOutputPath(U(dir / "out"));
    // The result is held until the file in /dev/shm is removed, because a failed ASSERT leaves the
    // test at once.
    const bool ok = job.Run();
    std::filesystem::remove(part);
    ASSERT_TRUE(ok) << ToUtf8(job.LastErrorText());
    EXPECT_EQ(ReadFile(dir / "out"), first + second);
}

// The second output has 3000 + 4000 = 7000 bytes where the first had 12000, so a file overwritten
// in place without being cut would show its old tail.
TEST(MergeRun, SecondRunReplacesTheOutputAndNewPathForgetsTheDigest) {
    Fixture f({{3000, 1}, {4000, 2}, {5000, 3}});
    ASSERT_TRUE(f.job.Run());
    f.job.RemoveFile(U(f.paths[2]));
    f.job.Reset();
    ASSERT_TRUE(f.job.Run());
    EXPECT_EQ(ReadFile(f.Output()), f.Joined(2));
    EXPECT_EQ(f.job.OutputDigest(), Sha1Text(f.Joined(2)));
    // The path does not change here; setting it is enough to drop the digest.
    f.job.SetOutputPath(f.job.OutputPath());
    EXPECT_EQ(f.job.OutputDigest(), u"");
}

TEST(MergeRun, DeleteOptionRemovesSubFilesOnlyAfterSuccessAndIgnoresFailedDeletions) {
    Fixture f({{100, 1}, {200, 2}});
    // The first sub-file listed a second time under another name: its second deletion fails.
    f.job.AddFile(U(f.dir.Path() / "." / "part.0"));
    f.job.SetDeleteSubFiles(true);
    ASSERT_TRUE(f.job.Run()) << ToUtf8(f.job.LastErrorText());
    // The third entry is part.0 again, so deletions have to wait for the last read: had part.0
    // gone right after its own copy, the end of the output would be missing.
    EXPECT_EQ(ReadFile(f.Output()), f.contents[0] + f.contents[1] + f.contents[0]);
    EXPECT_FALSE(std::filesystem::exists(f.paths[0]));
    EXPECT_FALSE(std::filesystem::exists(f.paths[1]));
    EXPECT_EQ(f.job.EntryCount(), 3u);  // deleted files stay listed
}

// Once the copy is done the merge is complete: a cancel that comes between deletions stops
// them, and the run still succeeds and says how many went.
TEST(MergeRun, CancelWhileDeletingStopsTheDeletionsOfACompleteMerge) {
    struct Case {
        std::size_t cancelAfter;  // deletions before the cancel
        std::size_t deleted;
    };
    // The third case cancels after the last deletion, when nothing is left to stop, so
    // DeletionStopped must stay false there.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}}) {
        SCOPED_TRACE(c.cancelAfter);
        Fixture f({{100, 1}, {kW + 5, 2}, {300, 3}});
        f.job.SetDeleteSubFiles(true);
        RunControl control;
        std::size_t calls = 0;
        // The hook runs after a deletion: with cancelAfter 2, two files are gone and the third has
        // not been tried.
        f.job.SetAfterDeleteHook([&](std::u16string_view) {
            if (++calls == c.cancelAfter) control.Cancel();
        });
        ASSERT_TRUE(f.job.Run(&control)) << ToUtf8(f.job.LastErrorText());
        EXPECT_EQ(ReadFile(f.Output()), f.Joined(3));
        EXPECT_EQ(f.job.DeletedCount(), c.deleted);
        EXPECT_EQ(f.job.DeletionStopped(), c.deleted < 3);
        // Deletions follow the list order, so the survivors are the entries from index c.deleted
        // on.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(std::filesystem::exists(f.paths[i]), i >= c.deleted) << i;
    }
}

std::u16string OpenFailure(const std::filesystem::path& path) {
    return u"Failed to open file [" + U(path) + u"] for read.";
}

// A missing sub-file (also one a merge with delete removed) is named before anything is written.
TEST(MergeRunFailure, MissingSubFileIsNamedBeforeAnythingIsWritten) {
    Fixture f({{kW + 10, 1}, {100, 2}});
    std::filesystem::remove(f.paths[1]);
    // The expected file count comes from paths, so the removed file must leave that list as well:
    // part.0 and the output make two.
    f.paths.pop_back();
    f.WriteEarlierOutput();
    // Switched on to show that a failed run deletes nothing; part.0 is read back below.
    f.job.SetDeleteSubFiles(true);
    EXPECT_FALSE(f.job.Run());
    EXPECT_EQ(f.job.LastErrorText(), OpenFailure(f.dir / "part.1"));
    f.ExpectEarlierOutputOnly();
    EXPECT_EQ(ReadFile(f.paths[0]), f.contents[0]);
    // The run failed before it started the bar, so it had nothing to clear. The one clear counted
    // below comes from Reset.
    EXPECT_TRUE(f.bar.starts.empty());
    EXPECT_EQ(f.bar.clears, 0);
    f.job.Reset();
    EXPECT_EQ(f.bar.clears, 1);
}

TEST(MergeRunFailure, NothingToMergeLeavesTheEarlierOutput) {
    Fixture f({});
    f.WriteEarlierOutput();
    EXPECT_FALSE(f.job.Run());
    EXPECT_EQ(f.job.LastErrorText(), u"There are no sub-files to merge.");
    f.ExpectEarlierOutputOnly();
    EXPECT_EQ(f.job.BytesRead(), 0u);
}

// Which file a failure concerns is named: a sub-file in its own words, the output in the
// system's with what was done to it.
TEST(MergeRunFailure, UnreadableSubFileOrUnwritableOutputIsNamed) {
    struct Case {
        const char* what;
        const char* subFile;  // replaces part.1 when set
        const char* output;   // relative to the directory
        // A function, because the messages contain the path of a temporary folder that is not
        // created until the round's Fixture is built.
        std::function<std::u16string(const std::filesystem::path& dir)> text;
    };
    std::vector<Case> cases = {
        {"sub-file that is a directory", "folder", "merged",
         [](const std::filesystem::path& d) { return OpenFailure(d / "folder"); }},
        {"output in a missing folder", nullptr, "no-such-dir/out",
         [](const std::filesystem::path& d) {
             return u"ERROR: (2) No such file or directory (create " + U(d / "no-such-dir/out") + u")";
         }},
        {"output in a folder that is a file", nullptr, "part.0/out",
         [](const std::filesystem::path& d) {
             return u"ERROR: (20) Not a directory (create " + U(d / "part.0/out") + u")";
         }},
        {"output that is a folder", nullptr, "folder",
         [](const std::filesystem::path& d) {
             return u"The output [" + U(d / "folder") + u"] is a folder; name a file in it instead.";
         }},
    };
    if (::geteuid() != 0) {  // root writes anyway
        cases.push_back({"output in a read-only folder", nullptr, "locked/out", [](const std::filesystem::path& d) {
                             return u"ERROR: (13) Permission denied (create " + U(d / "locked/out") + u")";
                         }});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f({{10, 1}, {10, 2}});
        std::filesystem::create_directory(f.dir / "folder");
        std::filesystem::create_directory(f.dir / "locked");
        // Reading and searching stay allowed but writing does not, so creating a file in this
        // folder fails with error 13.
        std::filesystem::permissions(f.dir / "locked", std::filesystem::perms(0555));
        if (c.subFile != nullptr) {
            // Taken off the job's list only; the file stays on disk and ExpectSubFilesUntouched
            // still reads it.
            f.job.RemoveFile(U(f.paths[1]));
            f.job.AddFile(U(f.dir / c.subFile));
        }
        f.job.SetOutputPath(U(f.dir / c.output));
        EXPECT_FALSE(f.job.Run());
        EXPECT_EQ(f.job.LastErrorText(), c.text(f.dir.Path())) << ToUtf8(f.job.LastErrorText());
        EXPECT_FALSE(std::filesystem::exists(f.dir / "no-such-dir"));
        EXPECT_TRUE(std::filesystem::is_empty(f.dir / "folder"));
        EXPECT_TRUE(std::filesystem::is_empty(f.dir / "locked"));
        f.ExpectSubFilesUntouched();
    }
}

TEST(MergeRunFailure, OutputThatIsASubFileUnderAnyNameIsRefusedBeforeWriting) {
    Fixture f({{300, 1}, {400, 2}});
    std::filesystem::create_symlink(f.paths[1], f.dir / "link");
    // A hard link is an equal second name with no target to follow, so comparing resolved paths
    // would miss it; the identity of the file itself has to be compared.
    std::filesystem::create_hard_link(f.paths[1], f.dir / "hard");
    const std::filesystem::path names[] = {
        f.paths[1],
        f.dir.Path() / "." / "part.1",
        f.dir / "link",
        f.dir / "hard",
    };
    // The rounds share one job and one bar, so the check for no starts also covers the rounds
    // before.
    for (const auto& name : names) {
        SCOPED_TRACE(name.string());
        f.job.SetOutputPath(U(name));
        EXPECT_FALSE(f.job.Run());
        EXPECT_EQ(f.job.LastErrorText(), u"The output file [" + U(name) + u"] is one of the sub-files to merge.");
        f.ExpectSubFilesUntouched();
        EXPECT_TRUE(f.bar.starts.empty());
    }
    // A listed sub-file that does not exist yet would be created by the output, then read back.
    const auto missing = f.dir / "later";
    f.job.AddFile(U(missing));
    f.job.SetOutputPath(U(missing));
    EXPECT_FALSE(f.job.Run());
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A sub-file that changes size after the size pass fails the run and leaves no output.
TEST(MergeRunFailure, SubFileThatChangesSizeFailsTheRun) {
    struct Change {
        const char* name;
        bool atStart;           // right after the output was created, else during the copy
        std::uint64_t newSize;  // of the second sub-file
    };
    // The second sub-file has 2 * kW bytes when the run measures it. Cut to kW / 2 after its first
    // window, it is shorter than what was already read. Grown to 3 * kW, it still delivers all the
    // expected bytes, so a short read cannot reveal that change.
    const Change changes[] = {
        {"grown before its turn", true, 2 * kW + 100},
        {"shrunk before its turn", true, 10},
        {"shrunk while copied", false, kW / 2},
        {"grown while copied", false, 3 * kW},
    };
    for (const auto& change : changes) {
        for (bool digests : {true, false}) {
            SCOPED_TRACE(std::string(change.name) + (digests ? ", digests" : ", kernel copy"));
            Fixture f({{1000, 1}, {2 * kW, 2}, {100, 3}}, digests);
            f.WriteEarlierOutput();
            f.job.SetDeleteSubFiles(true);
            auto resize = [&] { std::filesystem::resize_file(f.paths[1], change.newSize); };
            if (change.atStart)
                f.bar.onStart = resize;
            else
                f.bar.onStep = [&](int step) {
                    // Step 1 is the sub-file of 1000 bytes, so step 2 ends the first window of the
                    // second one, with another window still to read.
                    if (step == 2) resize();
                };
            EXPECT_FALSE(f.job.Run());
            EXPECT_EQ(f.job.LastErrorText(), u"The size of file [" + U(f.paths[1]) + u"] changed during the merge.");
            // The resized sub-file is counted here, not compared; with deletion switched on, all
            // three must still be there.
            f.ExpectEarlierOutputOnly();
            EXPECT_EQ(f.job.OutputDigest(), u"");
        }
    }
}

TEST(MergeRunFailure, CancelStopsAtTheNextWindowAndKeepsFinishedDigests) {
    Fixture f({{2 * kW, 1}, {2 * kW, 2}});
    f.WriteEarlierOutput();
    f.job.SetDeleteSubFiles(true);
    RunControl control;
    f.bar.onStep = [&](int step) {
        // Step 2 completes the first sub-file, so the cancel falls between the two: the first
        // digest is finished, the second has not begun, and BytesRead stays at 2 * kW.
        if (step == 2) control.Cancel();
    };
    EXPECT_FALSE(f.job.Run(&control));
    EXPECT_EQ(f.job.LastErrorText(), u"The merge was cancelled.");
    EXPECT_EQ(f.bar.steps, 2);
    f.ExpectEarlierOutputOnly();
    EXPECT_EQ(*f.job.EntryDigestText(0), Sha1Text(f.contents[0]));
    EXPECT_EQ(*f.job.EntryDigestText(1), u"");
    EXPECT_EQ(f.job.OutputDigest(), u"");
    EXPECT_EQ(f.job.BytesRead(), 2 * kW);
    f.ExpectSubFilesUntouched();
}

}  // namespace
}  // namespace qtxfs::test
