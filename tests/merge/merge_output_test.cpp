// Where a merge writes: each kind of output and what it keeps, outputs refused, long names, the
// temporaries of killed runs, the name lock, and the list the job keeps.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "engine/merge/merge_job.h"
#include "engine/temporary_file.h"
#include "platform/name_lock.h"
#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

constexpr std::uint32_t kNobody = 65534;

// Three sub-files (more than a window, so a run takes several steps) and a job joining them
// into dir/out.
struct Sources {
    TempDir dir;
    std::vector<std::filesystem::path> paths;
    std::string merged;
    MergeJob job;
    RecordingProgress bar;

    Sources() {
        const std::string contents[] = {Pattern(kW + 100, 1), Pattern(3000, 2), Pattern(2 * kW, 3)};
        for (std::size_t i = 0; i < std::size(contents); ++i) {
            paths.push_back(dir / ("part." + std::to_string(i)));
            WriteFile(paths.back(), contents[i]);
            job.AddFile(U(paths.back()));
            merged += contents[i];
        }
        job.SetOutputPath(U(Out()));
        job.SetProgressTarget(&bar);
    }
    std::filesystem::path Out() const { return dir / "out"; }
    // Hidden names left in the folder: temporaries or lock files.
    std::vector<std::string> Hidden() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().filename().string().front() == '.') names.push_back(e.path().filename().string());
        return names;
    }
    void ExpectSubFilesUntouched() const {
        std::string all;
        for (const auto& p : paths) all += ReadFile(p);
        EXPECT_EQ(all, merged);
    }
};

struct stat StatOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Reads a FIFO to its end on a thread of its own, as the merge writes it. Holding the FIFO
// open besides keeps the reader from waiting for a writer that never comes (a run that put a
// file in the FIFO's place), so such a fault fails the test instead of hanging it.
struct FifoReader {
    std::string got;
    int held = -1;
    std::thread thread;
    FifoReader(const std::filesystem::path& fifo, bool hold, std::size_t stopAfter = std::string::npos) {
        if (hold) held = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        thread = std::thread([this, fifo, stopAfter] {
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            char buffer[65536];
            while (got.size() < stopAfter) {
                const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, stopAfter - got.size()));
                if (n <= 0) break;
                got.append(buffer, static_cast<std::size_t>(n));
            }
            ::close(fd);
        });
    }
    ~FifoReader() { Take(); }
    const std::string& Take() {
        if (held >= 0) ::close(held);
        held = -1;
        if (thread.joinable()) thread.join();
        return got;
    }
};

// Each kind of output gets the merged bytes, and stays the kind it was: a link stays a link,
// a FIFO or device is written through and never replaced by a regular file, and a file that is
// replaced keeps its mode and, where the caller may give it, its owner.
TEST(MergeOutputKinds, EachKindGetsTheBytesAndStaysWhatItWas) {
    using Path = std::filesystem::path;
    struct Case {
        const char* name;
        bool needsRoot;
        bool fifo;     // read by a thread while the merge runs
        bool streams;  // written through, not replaced
        std::function<void(const Path& dir)> make;
        std::function<void(const Path& dir, const std::string& merged)> check;
    };
    const Case cases[] = {
        {"new name", false, false, false, [](const Path&) {},
         [](const Path& d, const std::string& merged) {
             EXPECT_TRUE(S_ISREG(StatOf(d / "out").st_mode));
             EXPECT_EQ(ReadFile(d / "out"), merged);
         }},
        {"own file with a narrow mode", false, false, false,
         [](const Path& d) {
             WriteFile(d / "out", "earlier");
             ::chmod((d / "out").c_str(), 0640);
         },
         [](const Path& d, const std::string& merged) {
             EXPECT_EQ(StatOf(d / "out").st_mode & 07777, 0640u);
             EXPECT_EQ(ReadFile(d / "out"), merged);
         }},
        {"read-only file of another user", true, false, false,
         [](const Path& d) {
             WriteFile(d / "out", "earlier");
             ASSERT_EQ(::chown((d / "out").c_str(), kNobody, kNobody), 0);
             ::chmod((d / "out").c_str(), 0444);
         },
         [](const Path& d, const std::string& merged) {
             const struct stat st = StatOf(d / "out");
             EXPECT_EQ(st.st_mode & 07777, 0444u);
             EXPECT_EQ(st.st_uid, kNobody);
             EXPECT_EQ(st.st_gid, kNobody);
             EXPECT_EQ(ReadFile(d / "out"), merged);
         }},
        {"link to a file", false, false, false,
         [](const Path& d) {
             WriteFile(d / "target", "earlier");
             std::filesystem::create_symlink("target", d / "out");
         },
         [](const Path& d, const std::string& merged) {
             EXPECT_EQ(std::filesystem::read_symlink(d / "out"), "target");
             EXPECT_EQ(ReadFile(d / "target"), merged);
         }},
        {"chain of links into another folder, ending at no file yet", false, false, false,
         [](const Path& d) {
             std::filesystem::create_directory(d / "sub");
             std::filesystem::create_symlink("sub/hop", d / "out");
             std::filesystem::create_symlink(d / "sub" / "final", d / "sub" / "hop");
         },
         [](const Path& d, const std::string& merged) {
             EXPECT_EQ(std::filesystem::read_symlink(d / "out"), "sub/hop");
             EXPECT_EQ(std::filesystem::read_symlink(d / "sub" / "hop"), d / "sub" / "final");
             EXPECT_EQ(ReadFile(d / "sub" / "final"), merged);
             EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d / "sub"), {}), 2);
         }},
        {"FIFO", false, true, true, [](const Path& d) { ASSERT_EQ(::mkfifo((d / "out").c_str(), 0600), 0); },
         [](const Path& d, const std::string&) { EXPECT_TRUE(S_ISFIFO(StatOf(d / "out").st_mode)); }},
        {"character device", true, false, true,
         [](const Path& d) { ASSERT_EQ(::mknod((d / "out").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
         [](const Path& d, const std::string&) {
             const struct stat st = StatOf(d / "out");
             EXPECT_TRUE(S_ISCHR(st.st_mode));
             EXPECT_EQ(st.st_rdev, makedev(1, 3));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;
        Sources s;
        c.make(s.dir.Path());
        std::optional<FifoReader> reader;
        if (c.fifo) reader.emplace(s.Out(), true);
        ASSERT_TRUE(s.job.Run()) << ToUtf8(s.job.LastErrorText());
        if (reader) {
            EXPECT_EQ(reader->Take(), s.merged);
        }
        c.check(s.dir.Path(), s.merged);
        EXPECT_EQ(s.job.StreamedBytes(), c.streams ? s.merged.size() : 0u);
        EXPECT_TRUE(s.Hidden().empty());
        s.ExpectSubFilesUntouched();
    }
}

// A folder or a socket takes no file, and a loop of links leads to none: the run is refused
// before anything is written there.
TEST(MergeOutputKinds, FolderSocketOrLinkLoopIsRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& out)> make;
        const char16_t* text;  // after "The output [OUT]"; none: the system's text
        mode_t type;
    };
    const Case cases[] = {
        {"folder", [](const std::filesystem::path& out) { std::filesystem::create_directory(out); },
         u" is a folder; name a file in it instead.", S_IFDIR},
        {"socket",
         [](const std::filesystem::path& out) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(out.string().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, out.c_str());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         u" is a socket, which cannot take a file.", S_IFSOCK},
        {"loop of links",
         [](const std::filesystem::path& out) {
             std::filesystem::create_symlink("loop", out);
             std::filesystem::create_symlink("out", out.parent_path() / "loop");
         },
         nullptr, S_IFLNK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sources s;
        c.make(s.Out());
        EXPECT_FALSE(s.job.Run());
        EXPECT_EQ(s.job.LastErrorText(),
                  c.text != nullptr ? u"The output [" + U(s.Out()) + u"]" + c.text
                                    : u"ERROR: (40) Too many levels of symbolic links (create " + U(s.Out()) + u")");
        EXPECT_EQ(StatOf(s.Out()).st_mode & S_IFMT, c.type);
        EXPECT_TRUE(s.bar.starts.empty());
        EXPECT_TRUE(s.Hidden().empty());
        if (c.type == S_IFDIR) {
            EXPECT_TRUE(std::filesystem::is_empty(s.Out()));
        }
    }
}

// What went into a stream stays there: a failure says how much, and the bytes are the start of
// the merge.
TEST(MergeOutputKinds, AFailedStreamSaysWhatWasWrittenAlready) {
    Sources s;
    ASSERT_EQ(::mkfifo(s.Out().c_str(), 0600), 0);
    auto* const previous = std::signal(SIGPIPE, SIG_IGN);
    FifoReader reader(s.Out(), false, 1000);  // goes away after 1000 bytes
    const bool ok = s.job.Run();
    const std::string got = reader.Take();
    std::signal(SIGPIPE, previous);
    EXPECT_FALSE(ok);
    EXPECT_EQ(got, s.merged.substr(0, 1000));
    const std::uint64_t sent = s.job.StreamedBytes();
    EXPECT_GE(sent, 1000u);
    EXPECT_LT(sent, s.merged.size());
    EXPECT_EQ(s.job.LastErrorText(), u"ERROR: (32) Broken pipe (write " + U(s.Out()) + u")\n" +
                                         FromUtf8(std::to_string(sent)) + u" bytes were written to [" + U(s.Out()) +
                                         u"] already; they cannot be taken back.");
    EXPECT_TRUE(S_ISFIFO(StatOf(s.Out()).st_mode));
    EXPECT_TRUE(s.Hidden().empty());
}

// A FIFO nobody reads keeps the run waiting to open it, but no longer than a cancel.
TEST(MergeOutputKinds, WaitingForAFifoReaderEndsWithTheCancel) {
    Sources s;
    ASSERT_EQ(::mkfifo(s.Out().c_str(), 0600), 0);
    RunControl control;
    control.Cancel();
    EXPECT_FALSE(s.job.Run(&control));
    EXPECT_EQ(s.job.LastErrorText(), u"The merge was cancelled.");
    EXPECT_EQ(s.job.StreamedBytes(), 0u);
    EXPECT_TRUE(S_ISFIFO(StatOf(s.Out()).st_mode));
}

// Names up to the system's limit take the output, whatever room their temporary name needs.
TEST(MergeOutputNames, NamesUpToTheLimitAreWrittenAndLeaveNoTemporary) {
    const std::string names[] = {
        std::string(242, 'n'),  // the longest whose temporary takes the usual form
        std::string(243, 'n'),  // the shortest that cannot
        std::string(250, 'n'),
        std::string(255, 'n'),
        std::string(199, 'a') + "\xC3\xA9" + std::string(52, 'b'),  // a character across the cut
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        Sources s;
        s.job.SetOutputPath(U(s.dir / name));
        WriteFile(s.dir / name, "earlier");
        ASSERT_TRUE(s.job.Run()) << ToUtf8(s.job.LastErrorText());
        EXPECT_EQ(ReadFile(s.dir / name), s.merged);
        EXPECT_TRUE(s.Hidden().empty());
    }
}

// A run killed on the way leaves its temporary; the next run into the same output removes it
// and says so, and leaves everything else alone, look-alikes included.
TEST(MergeOutputLeftovers, TheNextRunRemovesWhatAKilledRunLeft) {
    for (const std::string& name : {std::string("out"), std::string(250, 'n')}) {
        SCOPED_TRACE(name.size());
        Sources s;
        const auto out = s.dir / name;
        s.job.SetOutputPath(U(out));
        s.job.SetOutputDigest(true);
        s.bar.onStep = [](int step) {
            if (step == 2) std::raise(SIGKILL);
        };
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            s.job.Run();
            ::_exit(3);  // not killed: the parent sees the wrong status
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        std::vector<std::filesystem::path> left;
        for (const auto& hidden : s.Hidden())
            if (TemporaryFile::IsTemporaryNameFor(hidden, out)) left.push_back(s.dir / hidden);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_GT(std::filesystem::file_size(left[0]), 0u);

        // Not this output's temporaries, or not the caller's regular files.
        const std::string lookAlikes[] = {".out.AbC.part",    ".other.AbCdEf.part", ".out.AbCdEf.part.old",
                                          ".out.Ab-dEf.part", ".out.LinkEd.part",   ".out.FoLder.part"};
        for (const auto& l : lookAlikes) WriteFile(s.dir / l, "keep");
        std::filesystem::remove(s.dir / ".out.LinkEd.part");
        std::filesystem::create_symlink(s.paths[0], s.dir / ".out.LinkEd.part");
        std::filesystem::remove(s.dir / ".out.FoLder.part");
        std::filesystem::create_directory(s.dir / ".out.FoLder.part");
        const bool root = ::geteuid() == 0;
        if (root) {
            WriteFile(s.dir / ".out.NobodY.part", "keep");
            ASSERT_EQ(::chown((s.dir / ".out.NobodY.part").c_str(), kNobody, kNobody), 0);
        }

        s.bar.onStep = nullptr;
        ASSERT_TRUE(s.job.Run()) << ToUtf8(s.job.LastErrorText());
        EXPECT_EQ(ReadFile(out), s.merged);
        EXPECT_EQ(s.job.RemovedLeftovers(), std::vector<std::u16string>{U(left[0])});
        EXPECT_FALSE(std::filesystem::exists(left[0]));
        EXPECT_EQ(s.Hidden().size(), std::size(lookAlikes) + (root ? 1 : 0));  // the lock file went too
        EXPECT_TRUE(std::filesystem::is_symlink(s.dir / ".out.LinkEd.part"));
        s.ExpectSubFilesUntouched();
        // A run that found nothing to remove says nothing.
        ASSERT_TRUE(s.job.Run());
        EXPECT_TRUE(s.job.RemovedLeftovers().empty());
    }
}

// While another split or merge holds the output's name, a merge fails at once and writes
// nothing; a link output is held by its target's name.
TEST(MergeOutputLock, ARunFindingTheNameHeldFailsAtOnce) {
    struct Case {
        const char* name;
        const char* link;      // out leads here when set
        const char* heldIn;    // folder, relative to the test folder; empty: the test folder
        const char* heldName;  // the name held there
    };
    const Case cases[] = {
        {"the output itself", nullptr, "", "out"},
        {"the file a link leads to", "sub/target", "sub", "target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sources s;
        std::filesystem::create_directory(s.dir / "sub");
        const auto written = c.link != nullptr ? s.dir / c.link : s.Out();
        WriteFile(written, "earlier");
        if (c.link != nullptr) std::filesystem::create_symlink(c.link, s.Out());
        const auto folder = *c.heldIn != '\0' ? s.dir / c.heldIn : s.dir.Path();
        // The lock is taken from another open file, as another process would take it.
        NameLock held;
        ASSERT_EQ(held.TryAcquire(folder, c.heldName), NameLock::Result::Acquired);
        EXPECT_FALSE(s.job.Run());
        EXPECT_EQ(s.job.LastErrorText(),
                  u"Another split or merge is writing " + FromUtf8(c.heldName) + u" in " + U(folder) + u".");
        EXPECT_EQ(ReadFile(written), "earlier");
        EXPECT_TRUE(s.bar.starts.empty());
        held.Release();
        ASSERT_TRUE(s.job.Run()) << ToUtf8(s.job.LastErrorText());
        EXPECT_EQ(ReadFile(written), s.merged);
    }
}

// The list keeps each path once however it was changed: paths removed, or deleted by a run,
// can be listed again.
TEST(MergeJobList, PathsRemovedOrDeletedCanBeListedAgain) {
    Sources s;
    s.job.RemoveFile(U(s.paths[1]));
    s.job.AddFile(U(s.paths[1]));
    s.job.AddFile(U(s.paths[1]));
    ASSERT_EQ(s.job.EntryCount(), 3u);
    EXPECT_EQ(*s.job.EntryPath(2), U(s.paths[1]));

    s.job.SetDeleteSubFiles(true);
    ASSERT_TRUE(s.job.Run()) << ToUtf8(s.job.LastErrorText());
    s.job.RemoveDeletedEntries();
    EXPECT_EQ(s.job.EntryCount(), 0u);
    WriteFile(s.paths[0], "again");
    s.job.AddFile(U(s.paths[0]));
    s.job.AddFile(U(s.paths[0]));
    ASSERT_EQ(s.job.EntryCount(), 1u);
    EXPECT_EQ(s.job.Entries()[0].size, 5u);

    // Listing a FIFO or a folder only looks at it: nothing waits, and it shows no size.
    ASSERT_EQ(::mkfifo((s.dir / "fifo").c_str(), 0600), 0);
    s.job.AddFile(U(s.dir / "fifo"));
    s.job.AddFile(U(s.dir.Path()));
    ASSERT_EQ(s.job.EntryCount(), 3u);
    EXPECT_EQ(s.job.Entries()[1].size, 0u);
    EXPECT_EQ(s.job.Entries()[2].size, 0u);
}

}  // namespace
}  // namespace qtxfs::test
