// What a split leaves in its output folder when it meets an earlier split's files, a second
// split of the same name, a signal, a full file system or an empty input; and the agreement
// of plan, split of chosen sub-files and split on every input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "engine/split/stale_sub_files.h"
#include "platform/name_lock.h"
#include "tests/split/split_test_support.h"

extern char** environ;

namespace qtxfs::test {
namespace {

std::string Q(const std::filesystem::path& p) { return ShellQuote(p.string()); }

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

CommandResult Split(const std::filesystem::path& input, const std::filesystem::path& out, const std::string& args) {
    return RunCommand(QtxfsProgram() + " split " + Q(input) + " -o " + Q(out) + " --quiet " + args);
}

// The folder holds exactly the sub-files of parts, numbered from 1, and nothing else but
// names the caller lists.
void ExpectSeries(const std::filesystem::path& out, const std::string& base, const std::vector<std::string>& parts,
                  std::vector<std::string> others = {}) {
    std::vector<std::string> names = std::move(others);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        names.push_back(Numbered(base, k + 1));
        EXPECT_EQ(ReadFile(out / names.back()), parts[k]) << names.back();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FileNames(out), names);
}

// Two splits of one 300,000-byte input into one folder, the second with another size.
TEST(SplitSafety, ASecondSplitIntoTheFolderNeverLeavesTheFirstOnesHigherSubFiles) {
    struct Case {
        const char* what;
        std::size_t first, second;
        bool replace;
        bool refused;
    };
    const Case cases[] = {
        {"shrinking, refused", 50000, 100000, false, true},
        {"shrinking, replaced", 50000, 100000, true, false},
        {"growing", 100000, 50000, false, false},
        {"same size again", 100000, 100000, false, false},
        {"shrinking to one, replaced", 7000, 300000, true, false},
    };
    const std::string input = RandomBytes(300000, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "in", input);
        std::filesystem::create_directory(dir / "out");
        ASSERT_EQ(Split(dir / "in", dir / "out", "--bytes " + std::to_string(c.first)).exitCode, 0);
        const auto r =
            Split(dir / "in", dir / "out", "--bytes " + std::to_string(c.second) + (c.replace ? " --replace" : ""));
        if (c.refused) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(" holds 3 numbered files of an earlier split that this split would not replace: "
                                 "in.000004, in.000005, in.000006."),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
            ExpectSeries(dir / "out", "in", CutBySize(input, c.first));  // untouched
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ExpectSeries(dir / "out", "in", CutBySize(input, c.second));
        const std::size_t removed = CutBySize(input, c.first).size() -
                                    std::min(CutBySize(input, c.first).size(), CutBySize(input, c.second).size());
        EXPECT_EQ(r.err.find("removed " + std::to_string(removed) + " numbered file(s) of an earlier split") !=
                      std::string::npos,
                  removed > 0)
            << r.err;
    }
}

// A split by lines knows its count only after counting: with earlier files in the way it
// counts first, and numbers written with more leading zeros are refused as well.
TEST(SplitSafety, StaleFilesOfASplitByLinesAndOddlyNumberedFilesAreFound) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 95; ++i) text += "line " + std::to_string(i) + "\n";
    WriteFile(dir / "t", text);
    std::filesystem::create_directory(dir / "out");
    ASSERT_EQ(Split(dir / "t", dir / "out", "--lines 10 --terminator lf").exitCode, 0);
    WriteFile(dir / "out" / "t.0000001", "odd");
    WriteFile(dir / "out" / "t.000001.part", "a leftover is no sub-file");
    auto r = Split(dir / "t", dir / "out", "--lines 30 --terminator lf");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("holds 7 numbered files of an earlier split that this split would not replace: t.0000001, "
                         "t.000005, t.000006 and 4 more."),
              std::string::npos)
        << r.err;
    r = Split(dir / "t", dir / "out", "--lines 30 --terminator lf --replace");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectSeries(dir / "out", "t", CutByLines(text, 30, '\n'));
}

// With --only the user refreshes some sub-files of the series: the others up to the plan's
// count are the same series and stay; numbers past it are stale all the same.
TEST(SplitSafety, OnlyKeepsTheSeriesAndRefusesWhatLiesBeyondIt) {
    TempDir dir;
    const std::string input = RandomBytes(10000, 2);
    WriteFile(dir / "in", input);
    std::filesystem::create_directory(dir / "out");
    ASSERT_EQ(Split(dir / "in", dir / "out", "--bytes 1000").exitCode, 0);
    WriteFile(dir / "out" / "in.000003", "damaged");
    auto r = Split(dir / "in", dir / "out", "--bytes 1000 --only 3");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectSeries(dir / "out", "in", CutBySize(input, 1000));
    r = Split(dir / "in", dir / "out", "--bytes 2000 --only 1");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("in.000006, in.000007, in.000008 and 2 more."), std::string::npos) << r.err;
}

// The test itself holds the lock a second split would take.
TEST(SplitSafety, ANameAnotherRunIsWritingIsRefusedAtOnce) {
    TempDir dir;
    WriteFile(dir / "in", "some bytes");
    std::filesystem::create_directory(dir / "out");
    NameLock held;
    ASSERT_EQ(held.TryAcquire(dir / "out", "in"), NameLock::Result::Acquired);
    const auto r = Split(dir / "in", dir / "out", "--bytes 3");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "qtxfs split: failed to split the file.\nqtxfs split: another split or merge is writing in in " +
                         (dir / "out").string() + ".\n");
    EXPECT_EQ(FileNames(dir / "out"), std::vector<std::string>{".in.lock"});
}

// Two splits of different files with one name into one folder at the same moment: one fails
// with the lock's text, or they ran one after the other; the folder always holds one whole
// series, never a mix.
TEST(SplitSafety, ConcurrentSplitsOfOneNameNeverMixTheirSubFiles) {
    TempDir dir;
    const std::string a = RandomBytes(6 << 20, 3);
    const std::string b = RandomBytes(6 << 20, 4);
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    WriteFile(dir / "a" / "data", a);
    WriteFile(dir / "b" / "data", b);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto out = dir / ("out" + std::to_string(round));
        std::filesystem::create_directory(out);
        const std::string one = QtxfsProgram() + " split " + Q(dir / "a" / "data") + " -o " + Q(out) + " --kb 128";
        const std::string two = QtxfsProgram() + " split " + Q(dir / "b" / "data") + " -o " + Q(out) + " --kb 128";
        const auto r = RunCommand("(" + one + " 2>" + Q(dir / "err1") + "; echo $? >" + Q(dir / "rc1") + ") & (" + two +
                                  " 2>" + Q(dir / "err2") + "; echo $? >" + Q(dir / "rc2") + "); wait");
        ASSERT_EQ(r.exitCode, 0);
        const std::string lockText = "qtxfs split: another split or merge is writing data in " + out.string() + ".";
        int failures = 0;
        for (const char* n : {"1", "2"}) {
            const std::string rc = ReadFile(dir / (std::string("rc") + n));
            if (rc == "0\n") continue;
            ++failures;
            EXPECT_EQ(rc, "1\n");
            EXPECT_NE(ReadFile(dir / (std::string("err") + n)).find(lockText), std::string::npos);
        }
        EXPECT_LE(failures, 1);
        const auto names = FileNames(out);
        ASSERT_EQ(names.size(), 48u);
        const bool isA = ReadFile(out / names[0]) == a.substr(0, 128 << 10);
        const auto parts = CutBySize(isA ? a : b, 128 << 10);
        for (std::size_t k = 0; k < parts.size(); ++k) EXPECT_EQ(ReadFile(out / Numbered("data", k + 1)), parts[k]);
    }
}

// Starts qtxfs with stderr to a file; returns its process id.
pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& errFile) {
    std::vector<char*> argv;
    std::string program = QtxfsProgram();
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Signals at random points of a split: every final name holds the right slice of the input
// whatever the moment; an interrupt or a termination leaves no temporary file and says how
// many sub-files were finished; a kill may leave one temporary file, never a short sub-file.
TEST(SplitSafety, SignalsAtRandomPointsLeaveOnlyCompleteSubFiles) {
    TempDir dir;
    constexpr std::size_t kPart = 4096;
    const std::string input = RandomBytes(4 << 20, 5);
    WriteFile(dir / "in", input);
    std::mt19937 random(6);
    for (int sig : {SIGINT, SIGTERM, SIGKILL}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " round " + std::to_string(round));
            const auto out = dir / ("out-" + std::to_string(sig) + "-" + std::to_string(round));
            std::filesystem::create_directory(out);
            const pid_t pid =
                Spawn({"split", (dir / "in").string(), "-o", out.string(), "--bytes", std::to_string(kPart), "--quiet"},
                      dir / "err");
            ASSERT_GT(pid, 0);
            // Only picks the moment; nothing depends on how far the split got by then.
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
            ::kill(pid, sig);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // A signal that comes before the program watches for it ends it as a kill does.
            const bool handled = WIFEXITED(status);
            const bool finished = handled && WEXITSTATUS(status) == 0;
            if (handled && !finished) {
                EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
            }
            std::size_t complete = 0;
            for (const auto& name : FileNames(out)) {
                if (name.ends_with(".part") || name == ".in.lock") {
                    EXPECT_FALSE(handled) << name << " left after " << strsignal(sig);
                    continue;
                }
                ASSERT_EQ(name.rfind("in.", 0), 0u) << name;
                const std::size_t number = std::stoul(name.substr(3));
                EXPECT_EQ(ReadFile(out / name), input.substr((number - 1) * kPart, kPart)) << name;
                ++complete;
            }
            if (handled && !finished) {
                const std::string err = ReadFile(dir / "err");
                EXPECT_EQ(err.rfind("qtxfs split: interrupted; ", 0), 0u) << err;
                EXPECT_NE(err.find(" " + std::to_string(complete) + " sub-file"), std::string::npos) << err;
            }
        }
    }
}

// A root test run mounts a one-megabyte tmpfs: a split that needs more is refused before it
// writes, naming both figures.
TEST(SplitSafety, AFileSystemWithoutRoomIsRefusedBeforeAnythingIsWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    std::filesystem::create_directory(dir / "small");
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    struct Unmount {
        std::filesystem::path path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{dir / "small"};
    WriteFile(dir / "in", RandomBytes(3 << 20, 7));
    const auto r = Split(dir / "in", dir / "small", "--kb 512");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("qtxfs split: not enough free space in " + (dir / "small").string() +
                         ": the split needs 3,145,728 bytes, "),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "small"));
    // Only the chosen sub-files count: one of them fits.
    const auto one = Split(dir / "in", dir / "small", "--kb 512 --only 2");
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(FileNames(dir / "small"), std::vector<std::string>{"in.000002"});
    // A second split of a file that fits only once: each sub-file replaces its old one as it
    // goes, so what it needs at most is one sub-file beside the old ones.
    std::filesystem::remove(dir / "small" / "in.000002");
    const std::string twice = RandomBytes(600 << 10, 8);
    WriteFile(dir / "again", twice);
    for (int run = 0; run < 2; ++run) {
        const auto r2 = Split(dir / "again", dir / "small", "--kb 128");
        EXPECT_EQ(r2.exitCode, 0) << run << r2.err;
    }
    ExpectSeries(dir / "small", "again", CutBySize(twice, 128 << 10));
}

TEST(SplitSafety, AnEmptyInputSplitsIntoNothing) {
    TempDir dir;
    WriteFile(dir / "empty", "");
    std::filesystem::create_directory(dir / "out");
    for (const char* cut : {"--bytes 10", "--lines 3"}) {
        SCOPED_TRACE(cut);
        const auto r = Split(dir / "empty", dir / "out", std::string(cut) + " --sha1 --sha1-subfiles");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "qtxfs split: " + (dir / "empty").string() + " is empty; no sub-file was written\n");
        EXPECT_EQ(r.out, "da39a3ee5e6b4b0d3255bfef95601890afd80709  " + (dir / "empty").string() + "\n");
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
        const auto plan = RunCommand(QtxfsProgram() + " plan " + Q(dir / "empty") + " " + cut);
        EXPECT_EQ(plan.exitCode, 0);
        EXPECT_EQ(plan.out, "");
        EXPECT_NE(plan.err.find("the file is empty, a split writes no sub-file"), std::string::npos) << plan.err;
    }
}

// plan, split of every planned sub-file by number and a whole split give one answer on every
// input: the same names, or the same refusal.
TEST(SplitSafety, PlanOnlyAndSplitAgree) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* cut;
    };
    const Case cases[] = {
        {"ends with its terminator", "a\nb\nc\n", "--lines 2"},
        {"no final terminator after full sub-files", "a\nb\nc\nd", "--lines 3"},
        {"no final terminator within a sub-file", "a\nb\nc", "--lines 2"},
        {"no terminator at all", "abc", "--lines 2"},
        {"UTF-16 looking, by lines", std::string("a\0\n\0b\0\n\0", 8), "--lines 1"},
        {"UTF-16 looking, by size", std::string("a\0\n\0b\0\n\0", 8), "--bytes 3"},
        {"byte-order mark, by lines", std::string("\xFF\xFEx\0\n\0", 6), "--lines 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "f", c.bytes);
        const std::string cut = std::string(c.cut) + " --terminator lf";
        const auto plan = RunCommand(QtxfsProgram() + " plan " + Q(dir / "f") + " " + cut);
        std::filesystem::create_directory(dir / "whole");
        const auto whole = Split(dir / "f", dir / "whole", cut);
        EXPECT_EQ(whole.exitCode, plan.exitCode) << plan.err << whole.err;
        std::string listed;
        for (const auto& name : FileNames(dir / "whole")) listed += name + "\n";
        EXPECT_EQ(listed, plan.out);
        const std::size_t count = static_cast<std::size_t>(std::count(plan.out.begin(), plan.out.end(), '\n'));
        std::filesystem::create_directory(dir / "only");
        const auto only = Split(dir / "f", dir / "only", cut + " --only 1-" + std::to_string(count == 0 ? 1 : count));
        EXPECT_EQ(only.exitCode, plan.exitCode) << only.err;
        EXPECT_EQ(FileNames(dir / "only"), FileNames(dir / "whole"));
        for (const auto& name : FileNames(dir / "whole"))
            EXPECT_EQ(ReadFile(dir / "only" / name), ReadFile(dir / "whole" / name)) << name;
    }
}

// A name near the 255-byte limit: the temporary name is shortened to a recognisable form and
// the split still ends with its sub-files under their own names.
TEST(SplitSafety, ALongNameGetsAShorterTemporaryName) {
    const std::u16string longBase(245, u'n');
    const std::u16string temporary = UnfinishedSubFileName(longBase, 7);
    EXPECT_LE(ToUtf8(temporary).size(), 255u);
    EXPECT_EQ(temporary.substr(0, 200), longBase.substr(0, 200));
    EXPECT_TRUE(temporary.ends_with(u".000007.part"));
    EXPECT_NE(temporary, UnfinishedSubFileName(longBase + u"x", 7));
    EXPECT_EQ(UnfinishedSubFileName(u"short", 12), u"short.000012.part");

    TempDir dir;
    const std::string name(245, 'n');
    WriteFile(dir / name, "0123456789");
    std::filesystem::create_directory(dir / "out");
    const auto r = Split(dir / name, dir / "out", "--bytes 4");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectSeries(dir / "out", name, {"0123", "4567", "89"});
}

TEST(SplitSafety, StaleNamesAndTheirBriefList) {
    TempDir dir;
    for (const char* n : {"x.000001", "x.000002", "x.000003", "x.0000002", "x.00001", "x.000002.part", "xy.000009",
                          "x.123456789012345678901234"})
        WriteFile(dir / n, "");
    std::vector<NumberedFile> files;
    SystemError error;
    ASSERT_TRUE(ListNumberedFiles(U16(dir.Path()), u"x", files, error));
    ASSERT_EQ(files.size(), 5u);
    std::vector<std::u16string> stale = StaleNames(files, 2);
    EXPECT_EQ(stale, (std::vector<std::u16string>{u"x.0000002", u"x.000003", u"x.123456789012345678901234"}));
    EXPECT_EQ(NamesInBrief(stale, 2), u"x.0000002, x.000003 and 1 more");
    EXPECT_EQ(NamesInBrief(stale), u"x.0000002, x.000003, x.123456789012345678901234");
    EXPECT_FALSE(ListNumberedFiles(U16(dir / "missing"), u"x", files, error));
    EXPECT_EQ(error.code, ENOENT);
}

}  // namespace
}  // namespace qtxfs::test
